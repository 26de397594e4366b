#include "app/pages/category_page.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "app/pages/control_text.h"
#include "app/pages/page_font.h"
#include "app/pages/page_menu_commands.h"
#include "frame/comet_frame.h"
#include "frame/resources/drawing_resources.h"
#include "app/pages/preview_box.h"
#include "base/gbk_wide.h"

namespace pictavo {
namespace {

// Size of the client area; the constructor adds caption and borders to it.
constexpr int kPageWidth = 524;
constexpr int kPageHeight = 366;

// Control identifiers; WM_COMMAND carries them back to the page.
enum ControlId : int {
  kSetListId = 101,
  kPictureListId,
  kPreviewGroupId,
  kPreviewBoxId,
  kUsageLabelId,
  kButtonGroupId,
  kFetchId,
  kPrevId,
  kNextId,
  kDownloadId,
};

// The set list's columns.
enum SetColumn : int { kNumberColumn, kTitleColumn, kAddressColumn };

// This text doubles as the button's state: DownloadButtonCaption compares the button's caption
// with it.
constexpr wchar_t kStartDownloadCaption[] = L"开始下载";
constexpr wchar_t kStopDownloadCaption[] = L"停止下载";

constexpr wchar_t kUsageText[] =
    L"使用方法：\r\n \r\n  1：首先点击获取获取头像列表\r\n  2：点击头像列表获取下载地址\r\n"
    L"  3：点击下载（点击地址预览）";

// The picture list reports a right-button press to its page, which pops up the page menu.
constexpr UINT kPictureListRightPress = WM_APP + 20;
// A row became the focused row; handled once the list view has also settled the
// selection that the set view reads.
constexpr UINT kSetRowFocused = WM_APP + 21;

LRESULT CALLBACK PictureListSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_RBUTTONDOWN) PostMessageW(GetParent(hwnd), kPictureListRightPress, 0, 0);
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, PictureListSubclass, 0);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

HWND MakeControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y, int width,
                 int height, int id, DWORD exStyle = 0) {
  HWND control = CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(PageFont()), FALSE);
  return control;
}

}  // namespace

CategoryPage::CategoryPage(const std::wstring& title, std::string baseAddress, CategoryPageEvents events)
    : baseAddress_(std::move(baseAddress)), events_(std::move(events)) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  RegisterPreviewBoxClass();
  RECT bounds{0, 0, kPageWidth, kPageHeight};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  AdjustWindowRectEx(&bounds, style, FALSE, 0);
  if (!Create(0, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, bounds.right - bounds.left,
              bounds.bottom - bounds.top)) {
    return;
  }
  CreateControls();
  pageMenu_.Reset(CreatePopupMenu());
  AppendMenuW(pageMenu_.get(), MF_STRING, kDownloadOneCommand, L"下载");
  setListMenu_.Reset(CreatePopupMenu());
  AppendMenuW(setListMenu_.get(), MF_STRING, kDownloadSetCommand, L"下载此套图");
  AppendMenuW(setListMenu_.get(), MF_STRING, kDownloadPageCommand, L"下载本页全部套图");
  AppendMenuW(setListMenu_.get(), MF_STRING, kDownloadCategoryCommand, L"下载本分类全部套图");
}

void CategoryPage::DescribeClass(WNDCLASSW& wc) { wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1); }

void CategoryPage::CreateControls() {
  setList_ = MakeControl(window_, WC_LISTVIEWW, L"",
                         LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_SINGLESEL | WS_TABSTOP | WS_CLIPSIBLINGS,
                         8, 8, 312, 168, kSetListId, WS_EX_CLIENTEDGE);
  ListView_SetExtendedListViewStyle(setList_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  struct Column {
    const wchar_t* caption;
    int width;
  };
  const Column columns[] = {{L"序号", 38}, {L"名称", 150}, {L"地址", 100}};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<wchar_t*>(columns[i].caption);
    column.cx = columns[i].width;
    column.iSubItem = i;
    ListView_InsertColumn(setList_, i, &column);
  }

  pictureList_ = MakeControl(window_, L"LISTBOX", L"",
                             LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP | WS_CLIPSIBLINGS, 8, 184, 312,
                             128, kPictureListId, WS_EX_CLIENTEDGE);
  SetWindowSubclass(pictureList_, PictureListSubclass, 0, 0);

  // The picture box and the buttons sit on their group boxes as siblings rather than
  // children, so that their notifications reach the page directly. Created first, they
  // lie above the group boxes.
  previewBox_ = MakeControl(window_, kPreviewBoxClass, L"", WS_CLIPSIBLINGS, 322 + 2, 88 + 19, 195, 195, kPreviewBoxId);
  struct ButtonSpec {
    HWND* handle;
    const wchar_t* text;
    int x;
    int id;
  };
  const ButtonSpec buttons[] = {{&fetchButton_, L"获取", 14, kFetchId},
                                {&prevButton_, L"上一页", 138, kPrevId},
                                {&nextButton_, L"下一页", 263, kNextId},
                                {&downloadButton_, kStartDownloadCaption, 389, kDownloadId}};
  for (const ButtonSpec& b : buttons) {
    *b.handle = MakeControl(window_, L"BUTTON", b.text, BS_PUSHBUTTON | WS_TABSTOP | WS_CLIPSIBLINGS, 8 + b.x, 312 + 12,
                            100, 22, b.id);
  }
  EnableWindow(prevButton_, FALSE);

  previewGroup_ =
      MakeControl(window_, L"BUTTON", L"头像预览：", BS_GROUPBOX | WS_CLIPSIBLINGS, 322, 88, 199, 224, kPreviewGroupId);
  // Drawn by the page: five lines in 64 pixels need a line pitch that fonts other than
  // "宋体" do not give, and the label should show the page's own face colour.
  usageLabel_ =
      MakeControl(window_, L"STATIC", kUsageText, SS_OWNERDRAW | WS_CLIPSIBLINGS, 329, 12, 183, 64, kUsageLabelId);
  buttonGroup_ = MakeControl(window_, L"BUTTON", L"", BS_GROUPBOX | WS_CLIPSIBLINGS, 8, 312, 504, 40, kButtonGroupId);
}

LRESULT CategoryPage::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (lParam) {
        OnCommand(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      } else if (LOWORD(wParam) == kDownloadOneCommand) {
        Raise(events_.downloadOneChosen);
      } else if (LOWORD(wParam) == kDownloadSetCommand) {
        const int row = MenuRow();
        setListMenuRow_ = -1;
        if (row >= 0 && events_.downloadSetChosen) events_.downloadSetChosen(*this, row);
      } else if (LOWORD(wParam) == kDownloadPageCommand) {
        setListMenuRow_ = -1;
        if (!rows_.empty()) Raise(events_.downloadPageChosen);
      } else if (LOWORD(wParam) == kDownloadCategoryCommand) {
        setListMenuRow_ = -1;
        Raise(events_.downloadCategoryChosen);  // the walk fetches the pages itself, listed or not
      }
      return 0;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Labels and group boxes sit on the pages' face colour, as the frame paints it.
      const HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, TheCometFrame().GetFaceColor());
      return reinterpret_cast<LRESULT>(TheSharedGdi().faceBrush.get());
    }
    case WM_DRAWITEM:
      if (reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem == usageLabel_) {
        DrawUsageLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      }
      return DefWindowProcW(window_, message, wParam, lParam);
    case kPictureListRightPress:
      ShowPageMenu();
      return 0;
    case kSetRowFocused:
      Raise(events_.setRowFocused);
      return 0;
    case WM_CLOSE:
      ShowWindow(window_, SW_HIDE);  // a page is never closed on its own
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void CategoryPage::OnCommand(HWND control, int notification) {
  // The sender is checked before the code, since notification codes are numbered separately for
  // each control class.
  if (control == pictureList_) {
    if (notification == LBN_SELCHANGE) Raise(events_.pictureSelected);
    return;
  }
  if (notification != BN_CLICKED) return;
  if (control == fetchButton_) Raise(events_.fetchClicked);
  else if (control == prevButton_) Raise(events_.previousClicked);
  else if (control == nextButton_) Raise(events_.nextClicked);
  else if (control == downloadButton_) Raise(events_.downloadClicked);
}

void CategoryPage::SetListedSets(std::vector<SetListEntry> sets) {
  ListView_DeleteAllItems(setList_);  // also drops the selection and the focus
  sets_ = std::move(sets);
  rows_.clear();
  rows_.reserve(sets_.size());
  for (size_t i = 0; i < sets_.size(); ++i) {
    rows_.push_back({std::to_wstring(i + 1), GbkToWide(sets_[i].title), GbkToWide(sets_[i].address)});
  }
  setListMenuRow_ = -1;
  ListView_SetItemCountEx(setList_, static_cast<int>(rows_.size()), 0);
  InvalidateRect(setList_, nullptr, TRUE);
}

// Prefers the row noted when the menu opened and falls back to the selected one. Either is checked
// against the current rows: with 5 rows, 4 is the last valid answer and 5 gives -1.
int CategoryPage::MenuRow() const {
  const int row = setListMenuRow_ >= 0 ? setListMenuRow_ : ListView_GetNextItem(setList_, -1, LVNI_SELECTED);
  return row >= 0 && static_cast<size_t>(row) < rows_.size() ? row : -1;
}

int CategoryPage::SelectedRowIndex() const {
  const int row = ListView_GetNextItem(setList_, -1, LVNI_SELECTED);
  return row >= 0 && static_cast<size_t>(row) < rows_.size() ? row : -1;
}

const CategoryPage::SetListEntry* CategoryPage::SelectedListedSet() const {
  const int row = SelectedRowIndex();
  return row >= 0 ? &sets_[static_cast<size_t>(row)] : nullptr;
}

std::wstring CategoryPage::SelectedSetTitle() const {
  const int row = SelectedRowIndex();
  return row >= 0 ? rows_[static_cast<size_t>(row)][kTitleColumn] : std::wstring();
}

std::wstring CategoryPage::SelectedSetAddress() const {
  const int row = SelectedRowIndex();
  return row >= 0 ? rows_[static_cast<size_t>(row)][kAddressColumn] : std::wstring();
}

void CategoryPage::SetPictures(const std::vector<std::wstring>& addresses) {
  // Drawing is held back during the refill so that the list does not flicker; it must be switched
  // on again before the repaint below.
  SendMessageW(pictureList_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(pictureList_, LB_RESETCONTENT, 0, 0);
  for (const std::wstring& address : addresses) {
    // The list box copies the string and, being unsorted, appends it, so an item's index equals
    // its position in addresses.
    SendMessageW(pictureList_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(address.c_str()));
  }
  SendMessageW(pictureList_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(pictureList_, nullptr, TRUE);
}

std::vector<std::wstring> CategoryPage::Pictures() const {
  std::vector<std::wstring> addresses;
  const auto count = SendMessageW(pictureList_, LB_GETCOUNT, 0, 0);
  // LB_ERR is negative, so a failed count gives an empty result.
  for (LRESULT i = 0; i < count && count != LB_ERR; ++i) {
    addresses.push_back(ListBoxItemText(pictureList_, static_cast<int>(i)));
  }
  return addresses;
}

std::optional<int> CategoryPage::SelectedPictureIndex() const {
  const auto index = SendMessageW(pictureList_, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR || index < 0) return std::nullopt;
  return static_cast<int>(index);
}

// The text is read back from the list box, the only place where the page keeps the addresses.
std::optional<std::wstring> CategoryPage::SelectedPicture() const {
  const std::optional<int> index = SelectedPictureIndex();
  if (!index) return std::nullopt;
  return ListBoxItemText(pictureList_, *index);
}

void CategoryPage::ShowPreview(const std::string& pictureBytes) { SetPreviewPicture(previewBox_, pictureBytes); }

void CategoryPage::EnablePreviousPage(bool enabled) { EnableWindow(prevButton_, enabled ? TRUE : FALSE); }

// Any caption other than the start text counts as stop.
CategoryPage::DownloadCaption CategoryPage::DownloadButtonCaption() const {
  return WindowTextOf(downloadButton_) == kStartDownloadCaption ? DownloadCaption::kStart : DownloadCaption::kStop;
}

void CategoryPage::SetDownloadButtonCaption(DownloadCaption caption) {
  SetWindowTextW(downloadButton_, caption == DownloadCaption::kStart ? kStartDownloadCaption : kStopDownloadCaption);
}

LRESULT CategoryPage::OnNotify(const NMHDR& header) {
  if (header.hwndFrom == setList_ && header.code == LVN_GETDISPINFOW) {
    LVITEMW& item = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header)).item;
    const bool known = item.iItem >= 0 && static_cast<size_t>(item.iItem) < rows_.size() && item.iSubItem >= 0 &&
                       item.iSubItem < static_cast<int>(std::tuple_size_v<SetListRow>);
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
      lstrcpynW(item.pszText, known ? rows_[item.iItem][item.iSubItem].c_str() : L"", item.cchTextMax);
    }
    return 0;
  }
  if (header.hwndFrom == setList_ && header.code == NM_RCLICK) {
    ShowSetListMenu(reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
    return 0;
  }
  if (header.hwndFrom == setList_ && header.code == LVN_ITEMCHANGED) {
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    const bool nowFocused = (change.uNewState & LVIS_FOCUSED) && !(change.uOldState & LVIS_FOCUSED);
    if ((change.uChanged & LVIF_STATE) && nowFocused && change.iItem >= 0) {
      PostMessageW(window_, kSetRowFocused, 0, 0);
    }
  }
  return 0;
}

// Paints the usage text line by line, moving the lines closer together than the font asks when the
// label is too low for them.
void CategoryPage::DrawUsageLabel(const DRAWITEMSTRUCT& item) const {
  const HDC dc = item.hDC;
  const RECT bounds = item.rcItem;
  // The pages' face colour, as the frame paints the page around the label.
  const BrushHandle face(CreateSolidBrush(TheCometFrame().GetFaceColor()));
  // The background has to be filled first, because the text is drawn transparently over it.
  FillRect(dc, &bounds, face.get());
  const std::wstring text = kUsageText;
  std::vector<std::wstring> lines;
  // Cuts the text at each line break, stepping over its two characters. The rest after the last
  // break is added before the loop ends, so lines is never empty and the division below never
  // meets zero.
  for (size_t start = 0;;) {
    const size_t end = text.find(L"\r\n", start);
    lines.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 2;
  }
  HGDIOBJ previousFont = SelectObject(dc, PageFont());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // Five lines in 64 pixels give 12 each. With a font 16 pixels high the pitch becomes 12 and the
  // lines start at 0, 12, 24, 36 and 48; a font lower than 12 keeps its own height as pitch.
  const int room = static_cast<int>(bounds.bottom - bounds.top) / static_cast<int>(lines.size());
  const int pitch = std::min<int>(metrics.tmHeight, room);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  for (size_t i = 0; i < lines.size(); ++i) {
    // Each rectangle keeps the full font height even where the pitch is smaller, so glyphs are not
    // clipped; in the example the last line ends at 48 + 16 = 64, exactly the label's height.
    RECT line{bounds.left, bounds.top + pitch * static_cast<int>(i), bounds.right,
              bounds.top + pitch * static_cast<int>(i) + metrics.tmHeight};
    DrawTextW(dc, lines[i].c_str(), -1, &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // The device context is only lent for the drawing and has to go back with the font it came with.
  SelectObject(dc, previousFont);
}

// An event without a handler is skipped; calling an empty std::function would throw.
void CategoryPage::Raise(const std::function<void(CategoryPage&)>& handler) {
  if (handler) handler(*this);
}

void CategoryPage::ShowSetListMenu(int row) {
  setListMenuRow_ = row >= 0 && static_cast<size_t>(row) < rows_.size() ? row : -1;
  // "下载此套图" needs a set under the mouse; "下载本页全部套图" a listed page.
  EnableMenuItem(setListMenu_.get(), kDownloadSetCommand,
                 MF_BYCOMMAND | (setListMenuRow_ >= 0 ? MF_ENABLED : MF_GRAYED));
  EnableMenuItem(setListMenu_.get(), kDownloadPageCommand, MF_BYCOMMAND | (rows_.empty() ? MF_GRAYED : MF_ENABLED));
  POINT at{};
  GetCursorPos(&at);
  SetForegroundWindow(window_);
  TrackPopupMenu(setListMenu_.get(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr);
  PostMessageW(window_, WM_NULL, 0, 0);
}

// Opens whether or not a picture is selected: a right press does not move a list box's selection,
// so the handler of downloadOneChosen has to cope with there being none.
void CategoryPage::ShowPageMenu() {
  POINT at{};
  GetCursorPos(&at);
  SetForegroundWindow(window_);
  TrackPopupMenu(pageMenu_.get(), TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr);
  PostMessageW(window_, WM_NULL, 0, 0);
}

}  // namespace pictavo
