/*
 * Switches the page window shown in a frame and keeps the two zoom buttons in step. ShowPage
 * stores the chosen window in a property that LayoutPageWindow reads back, so placing a page needs
 * only the frame handle.
 */
#include "frame/object/page_display.h"

#include "frame/object/frame_properties.h"
#include "frame/object/frame_table.h"

namespace pictavo {

void AdoptPageWindow(HWND frame, HWND page) {
  if (GetParent(page) == frame) return;
  SetParent(page, frame);
  // SetParent leaves these style bits as they were, so they are changed here.
  ModifyStyle(page, WS_POPUP, WS_CHILD);
  ModifyStyle(page, WS_CAPTION, 0);
}

void ShowPage(HWND window, int itemIndex) {
  FrameRecord* record = LookupRecord(window);
  if (!record) return;
  FrameItem* target = record->Item(itemIndex);
  if (!target) return;
  for (FrameItem& item : record->items) {
    if (&item != target && item.kind == kPageTab && item.childWindow && IsWindow(item.childWindow)) {
      ShowWindow(item.childWindow, SW_HIDE);
    }
  }
  HWND page = target->childWindow;
  // Written even when null, so LayoutPageWindow does not move the page of the tab left behind.
  frame_prop::WriteHandle(window, frame_prop::kChildWindow, page);
  if (!page || !IsWindow(page)) return;
  AdoptPageWindow(window, page);
  LayoutPageWindow(window);
  ShowWindow(page, SW_SHOW);
}

void LayoutPageWindow(HWND window) {
  HWND page = frame_prop::ReadHandle<HWND>(window, frame_prop::kChildWindow);
  if (!page || !IsWindow(page)) return;
  const WindowSize size = GetWindowSize(window);
  const int banner = frame_prop::ReadInt(window, frame_prop::kBannerHeight);
  const int status = frame_prop::ReadInt(window, frame_prop::kStatusHeight);
  // Fits inside the panel border: an 800 x 600 window with banner 80 and status 26 gives 794 x 490
  // at (3, 81).
  MoveWindow(page, 3, banner + 1, size.width - 6, size.height - banner - status - 4, TRUE);
}

bool UpdateMaximizeState(HWND window, std::optional<bool> maximized) {
  if (frame_prop::ReadInt(window, frame_prop::kMaximizeBox) != 1) return false;
  FrameRecord* record = LookupRecord(window);
  if (!record) return false;
  const bool zoomed = maximized.value_or(IsZoomed(window) != FALSE);
  FrameItem* maximize = record->Item(2);
  FrameItem* restore = record->Item(3);
  // Compared before the writes below, which would make every difference vanish.
  const bool changed = frame_prop::ReadInt(window, frame_prop::kMaximize) != (zoomed ? 1 : 0) ||
                       (maximize && maximize->visible != (zoomed ? 0 : 1)) ||
                       (restore && restore->visible != (zoomed ? 1 : 0));
  frame_prop::WriteInt(window, frame_prop::kMaximize, zoomed ? 1 : 0);
  if (maximize) maximize->visible = zoomed ? 0 : 1;
  if (restore) restore->visible = zoomed ? 1 : 0;
  return changed;
}

}  // namespace pictavo
