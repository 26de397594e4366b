/*
 * Turns ordinary top-level windows into skinned frames with their own caption buttons, page tabs
 * and status text. Attach subclasses the window, stores its settings as window properties and puts
 * one record of numbered items into the shared frame table; the page and status calls look that
 * record up, change its items and redraw them. Skin picture, accent and face colour are shared by
 * all frames, so changing one of them rebuilds every frame in the table. A window must be attached
 * before pages or status text can take effect.
 */
#include "frame/comet_frame.h"

#include <algorithm>
#include <memory>

#include "base/ui_task.h"

#include "frame/object/frame_properties.h"
#include "frame/object/frame_table.h"
#include "frame/object/page_display.h"
#include "frame/paint/frame_rebuild.h"
#include "frame/paint/item_redraw.h"
#include "frame/resources/accent_state.h"
#include "frame/resources/drawing_resources.h"
#include "frame/resources/skin_image.h"
#include "frame/skinning/skin_window_tree.h"
#include "frame/skinning/subclassing.h"
#include "frame/wndproc/frame_wndproc.h"

namespace pictavo {

namespace {

using namespace frame_prop;

// Set by SkinChildControls and not cleared in this file. Attach reads it, so frames attached later
// get their child controls skinned too.
bool skinControls = false;

constexpr int kMinBannerHeight = 26;
// Tall enough for a tab, which starts at y 27 and is 52 high, so it ends at 79.
constexpr int kPageBannerHeight = 80;
// Tab width 60 plus a gap of 2.
constexpr int kTabPitch = 62;

// The window must have the maximize style and an enabled entry in its system menu. GetMenuState
// answers -1 when the entry does not exist, which counts as not allowed.
bool MaximizeAllowedByWindow(HWND window) {
  if ((GetWindowLongPtrW(window, GWL_STYLE) & WS_MAXIMIZEBOX) == 0) return false;
  const UINT state = GetMenuState(GetSystemMenu(window, FALSE), SC_MAXIMIZE, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & (MF_DISABLED | MF_GRAYED)) == 0;
}

// Writes a height property only when it changes; answers whether it did.
bool UpdateHeight(HWND window, const wchar_t* name, int value) {
  if (ReadInt(window, name) == value) return false;
  WriteInt(window, name, value);
  return true;
}

// Keeps the text in the status item and redraws only that item. Does nothing for a window without
// a record, or for a frame that was built with a status height of 0 and so has no such item.
void ApplyStatusText(HWND window, const std::string& text) {
  FrameRecord* record = LookupRecord(window);
  FrameItem* item = record ? record->Item(record->statusItem) : nullptr;
  if (!item) return;
  item->text = text;
  RedrawItem(window, record->statusItem);
}

// Creates the record of a window that has none yet. The order of the AddItem calls sets the item
// numbers: close is 1, then maximize 2 and restore 3 when allowed. Pages are appended later, so
// these numbers and statusItem stay valid when a page is removed.
void BuildRecord(HWND window, const FrameOptions& options, bool minimizeBox, bool maximizeBox, int statusHeight) {
  auto record = std::make_unique<FrameRecord>();
  record->hwnd = window;
  ModifyStyle(window, WS_CAPTION, WS_SYSMENU);
  // Set whatever minimizeBox says; that flag only decides whether a minimize button is added to
  // the record.
  ModifyStyle(window, 0, WS_MINIMIZEBOX);
  record->AddItem(kCaptionButton, kCloseButton, 0, 1, 40, 19, {});
  if (maximizeBox) {
    ModifyStyle(window, 0, WS_MAXIMIZEBOX);
    WriteInt(window, kMaximizeBox, 1);
    // Items 2 and 3: UpdateMaximizeState relies on these places.
    record->AddItem(kCaptionButton, kMaximizeButton, 0, 1, 27, 19, {});
    record->AddItem(kCaptionButton, kRestoreButton, 0, 1, 27, 19, {});
  }
  if (minimizeBox) record->AddItem(kCaptionButton, kMinimizeButton, 0, 1, 27, 19, {});
  if (options.mainMenuButton) record->AddItem(kCaptionButton, kMainMenuButton, 0, 1, 27, 19, {});
  if (options.helpButton) record->AddItem(kCaptionButton, kHelpButton, 0, 1, 27, 19, {});
  if (statusHeight > 0) record->statusItem = record->AddItem(kStatusText, 0, 0, 1, 27, 19, {});
  WriteInt(window, kSizeBox, options.sizable ? 1 : 0);
  // Resizing goes through the frame's own hit test.
  ModifyStyle(window, WS_THICKFRAME, 0);
  WriteInt(window, kMinWidth, options.minWidth);
  WriteInt(window, kMinHeight, options.minHeight);
  // The table takes ownership here. UpdateMaximizeState has to follow, because the record cannot
  // be looked up by window before it is in the table.
  WriteInt(window, kDuiIndex, TheFrameTable().Append(std::move(record)));
  UpdateMaximizeState(window);
}

// Exactly four bytes are read as an icon handle, lowest byte first; anything else is decoded as
// icon data. For example, 78 56 34 12 gives 0x12345678. Only a decoded icon is placed in owned, so
// a handle that was passed in stays the caller's to destroy.
HICON PageIcon(ByteView iconBytes, IconHandle& owned) {
  if (iconBytes.size() == 4) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(iconBytes[i]);
    // Handles are 32-bit values, sign-extended on 64-bit Windows.
    return reinterpret_cast<HICON>(static_cast<LONG_PTR>(static_cast<int32_t>(value)));
  }
  owned = IconFromBytes(iconBytes, 0);
  return owned.get();
}

}  // namespace

CometFrame& TheCometFrame() {
  static CometFrame frame;
  return frame;
}

bool SkinControlsEnabled() { return skinControls; }

bool CometFrame::SetSkinImage(ByteView pictureBytes) {
  // A picture that fails to load leaves the accent and the frames as they were.
  if (!TheSkinImage().LoadFromBytes(pictureBytes)) return false;
  ApplySkinImage();
  return true;
}

bool CometFrame::SetSkinImageFile(std::string_view gbkPath) {
  if (!TheSkinImage().LoadFromFile(gbkPath)) return false;
  ApplySkinImage();
  return true;
}

void CometFrame::ApplySkinImage() {
  // Taken before the repaint, so one rebuild of the frames shows both the new picture and its
  // accent.
  TakeAccentFromPicture();
  RepaintAll();
}

// The namespace qualifier is needed: without it the name would find this member and call itself
// for ever.
COLORREF CometFrame::AverageColor(Gdiplus::GpImage* image) { return pictavo::AverageColor(image); }

bool CometFrame::SetAccentColor(COLORREF colour) {
  ResetAccentToColor(colour);
  RepaintAll();
  return true;
}

// May be called again for the same window. Heights are then updated and force a rebuild if they
// changed, but the record is kept, so other button choices have no effect on a frame that already
// exists.
bool CometFrame::Attach(HWND window, const FrameOptions& options) {
  if (!IsWindow(window)) return false;
  Subclass(window, FrameWndProc);
  // Status text from other threads reaches this one through its task queue.
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) InitUiTasks();

  // A missing height becomes 80, and a small one is raised: 10 becomes 26.
  const int banner = std::max(options.bannerHeight.value_or(80), kMinBannerHeight);
  const int status = options.statusHeight.value_or(26);
  const bool bannerChanged = UpdateHeight(window, kBannerHeight, banner);
  const bool statusChanged = UpdateHeight(window, kStatusHeight, status);
  // Both updates are stored in variables first; joined directly with ||, a changed banner would
  // skip writing the status height.
  const bool force = bannerChanged || statusChanged;

  // Read before BuildRecord changes the style bits, so missing options follow the style the window
  // came with.
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  const bool minimizeBox = options.minimizeBox.value_or((style & WS_MINIMIZEBOX) != 0);
  const bool maximizeBox = options.maximizeBox.has_value() ? *options.maximizeBox : MaximizeAllowedByWindow(window);

  // Find answers 0 for an unknown window; table places count from 1.
  if (TheFrameTable().Find(window) == 0) BuildRecord(window, options, minimizeBox, maximizeBox, status);
  if (skinControls) SkinWindowTree(window);
  RebuildFrame(window, force);
  InvalidateRect(window, nullptr, TRUE);
  return true;
}

// Skins the frames that already exist and sets the flag for those still to come.
void CometFrame::SkinChildControls() {
  skinControls = true;
  FrameTable& table = TheFrameTable();
  for (int i = 1; i <= table.frameCount(); ++i) {
    HWND window = table.At(i)->hwnd;
    SkinWindowTree(window);
    // A hidden window needs no invalidation, as it is painted when it is shown.
    if (IsWindowVisible(window)) InvalidateRect(window, nullptr, TRUE);
  }
}

void CometFrame::RepaintAll() {
  FrameTable& table = TheFrameTable();
  for (int i = 1; i <= table.frameCount(); ++i) {
    HWND window = table.At(i)->hwnd;
    RebuildFrame(window, true);
    InvalidateRect(window, nullptr, TRUE);
  }
}

void CometFrame::SetStatusText(HWND window, std::string_view gbkText) {
  if (!IsWindow(window)) return;
  const DWORD owner = GetWindowThreadProcessId(window, nullptr);
  if (owner != GetCurrentThreadId()) {
    // The window may be gone by the time the text arrives.
    PostUiTaskToThread(owner, [window, text = std::string(gbkText)] {
      if (IsWindow(window)) ApplyStatusText(window, text);
    });
    return;
  }
  ApplyStatusText(window, std::string(gbkText));
}

// Appends a tab and, if a page window is given, takes it into the frame hidden. Returns false only
// when the window has no record; a missing icon or page window is no failure.
bool CometFrame::AddPage(HWND window, std::string_view gbkTitle, ByteView iconBytes, HWND pageWindow,
                         FrameEventHandler clickHandler) {
  FrameRecord* record = LookupRecord(window);
  if (!record) return false;
  // A frame attached with a low banner grows when it gets a page, for example from 26 to 80. The
  // rebuild comes before the tab is added and redrawn.
  if (ReadInt(window, kBannerHeight) < kPageBannerHeight) {
    WriteInt(window, kBannerHeight, kPageBannerHeight);
    RebuildFrame(window, true);
    if (ReadInt(window, kMinimize) != 1) InvalidateRect(window, nullptr, FALSE);
    LayoutPageWindow(window);
  }
  IconHandle ownedIcon;
  HICON icon = PageIcon(iconBytes, ownedIcon);
  if (!icon) icon = TheDrawingResources().defaultPageIcon.get();

  const int index = record->AddItem(kPageTab, 0, record->nextTabX, 27, 60, 52, gbkTitle, icon);
  record->nextTabX += kTabPitch;
  record->pageCount += 1;
  FrameItem* tab = record->Item(index);
  // The item draws with this handle, so it must also own it; left in the local variable, a decoded
  // icon would be destroyed on return.
  tab->ownedIcon = std::move(ownedIcon);
  tab->childWindow = pageWindow;
  tab->clickHandler = clickHandler;
  // The first page is marked, but its window stays hidden until it is selected.
  if (record->pageCount == 1) tab->selected = 1;
  RedrawItem(window, index);

  if (pageWindow && IsWindow(pageWindow)) {
    AdoptPageWindow(window, pageWindow);
    ShowWindow(pageWindow, SW_HIDE);
    SkinWindowTree(pageWindow);
  }
  return true;
}

// Works in two passes, so an unknown title returns false with the current selection untouched. If
// several tabs share the title, all of them are marked and ShowPage runs for each in turn.
bool CometFrame::SelectPage(HWND window, std::string_view gbkTitle) {
  FrameRecord* record = LookupRecord(window);
  if (!record) return false;
  bool found = false;
  for (int i = 1; i <= record->itemCount(); ++i) {
    FrameItem* item = record->Item(i);
    if (item->kind != kPageTab || item->text != gbkTitle) continue;
    if (!item->selected) {
      item->selected = 1;
      RedrawItem(window, i);
    }
    // Called even for a tab that is already marked: AddPage marks the first tab but leaves its
    // window hidden, so this is what brings it up.
    ShowPage(window, i);
    found = true;
  }
  if (!found) return false;
  for (int i = 1; i <= record->itemCount(); ++i) {
    FrameItem* item = record->Item(i);
    if (item->kind == kPageTab && item->text != gbkTitle && item->selected) {
      item->selected = 0;
      RedrawItem(window, i);
    }
  }
  return true;
}

// Removes only the first tab with this title. Erasing shifts the items behind it, so pointers and
// numbers taken earlier must not be used afterwards.
bool CometFrame::RemovePage(HWND window, std::string_view gbkTitle) {
  FrameRecord* record = LookupRecord(window);
  if (!record) return false;
  auto page = std::find_if(record->items.begin(), record->items.end(),
                           [&](const FrameItem& item) { return item.kind == kPageTab && item.text == gbkTitle; });
  if (page == record->items.end()) return false;
  record->items.erase(page);
  // Later items moved up one place: their numbers and the mouse bookkeeping follow.
  for (int i = 1; i <= record->itemCount(); ++i) record->Item(i)->index = i;
  // The remembered numbers could now mean another item, so both are set back to none.
  record->hotItem = -1;
  record->pressedItem = -1;
  RelayoutTabs(window);
  return true;
}

int CometFrame::AddItem(FrameRecord& record, ItemKind kind, int button, int x, int y, int width, int height,
                        std::string_view gbkText, HICON icon) {
  return record.AddItem(kind, button, x, y, width, height, gbkText, icon);
}

bool CometFrame::HitsStatusText(HWND window, POINT point) const {
  FrameRecord* record = LookupRecord(window);
  const FrameItem* item = record ? record->Item(record->statusItem) : nullptr;
  // PtInRect leaves out the right and bottom edges.
  return item && item->visible && PtInRect(&item->rect, point);
}

void CometFrame::SetHelpClickHandler(HWND window, FrameEventHandler handler) {
  // Kept as a window property and not in the record, so it does not need Attach to have run first.
  WriteHandle(window, kHelpClick, handler);
}

void CometFrame::SetMainMenuClickHandler(HWND window, FrameEventHandler handler) {
  WriteHandle(window, kMainMenuClick, handler);
}

// Only works on an attached window. The flag and the minimum size are written before the rebuild,
// so that it already finds the new values.
bool CometFrame::EnableSizing(HWND window, int minWidth, int minHeight) {
  if (!LookupRecord(window)) return false;
  WriteInt(window, kSizeBox, 1);
  WriteInt(window, kMinWidth, minWidth);
  WriteInt(window, kMinHeight, minHeight);
  ModifyStyle(window, 0, WS_THICKFRAME);
  RebuildFrame(window, true);
  return true;
}

void CometFrame::SetFaceColor(COLORREF colour) {
  // The system colour is looked up once, at this call; the frames then keep that value as a plain
  // colour.
  if (colour == kSystemFaceColor) colour = GetSysColor(COLOR_BTNFACE);
  if (ReplaceFaceColor(colour)) RepaintAll();
}

COLORREF CometFrame::GetFaceColor() const { return TheSharedGdi().faceColor; }

}  // namespace pictavo
