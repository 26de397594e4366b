/*
 * Shows the download queue in a window of its own: a list of sets, a progress bar, a speed line
 * and two buttons. The window is made on the first Show, and closing it only hides it. What it
 * displays comes from snapshot_, which Update replaces through the source's callback before
 * bringing the list, the progress and the buttons in line. Row commands go the other way: they
 * name a set by its id, take a fresh snapshot, call the source and update again, because row
 * numbers can shift between drawing and command.
 */
#include "app/main/queue_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/page_font.h"
#include "frame/resources/font_families.h"
#include "base/gbk_wide.h"

namespace pictavo {
namespace {

constexpr wchar_t kCaption[] = L"下载队列";
constexpr wchar_t kPauseCaption[] = L"暂停";
constexpr wchar_t kResumeCaption[] = L"继续";

// While the window shows, the speed line is brought up to date at least this often, so
// that a queue that stalls shows its speed falling rather than the last one.
constexpr UINT_PTR kSpeedTimer = 1;
constexpr UINT kSpeedTimerSpacing = 1000;

constexpr int kMargin = 8;
constexpr int kGap = 6;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 24;
constexpr int kProgressHeight = 16;
constexpr int kLineHeight = 16;
constexpr int kMinimumClientWidth = 420;
constexpr int kMinimumClientHeight = 220;

// The values are column indices and must keep the order of kColumns: the list names a cell by its
// subitem number, and CellText switches on it.
enum Column : int { kNumberColumn, kTitleColumn, kSavedColumn, kSkippedColumn, kFailedColumn, kStateColumn };
struct ColumnSpec {
  const wchar_t* caption;
  int width;
  int format;
};
constexpr ColumnSpec kColumns[] = {
    {L"序号", 44, LVCFMT_LEFT},  {L"名称", 220, LVCFMT_LEFT}, {L"已下载", 64, LVCFMT_RIGHT},
    {L"跳过", 48, LVCFMT_RIGHT}, {L"失败", 48, LVCFMT_RIGHT}, {L"状态", 64, LVCFMT_LEFT},
};
constexpr int kMinimumTitleWidth = 80;

// Compares what the cells are made from, plus the id. A field shown in a new column must be added
// here, or UpdateList would not redraw rows where only that field changed.
bool SameCells(const QueueRow& a, const QueueRow& b) {
  return a.id == b.id && a.title == b.title && a.total == b.total && a.saved == b.saved && a.skipped == b.skipped &&
         a.failed == b.failed && a.state == b.state;
}

// Whether the row menu's `command` applies to row `row` of `snapshot`.
bool RowCommandEnabled(const QueueSnapshot& snapshot, int row, UINT command) {
  if (row < 0 || static_cast<size_t>(row) >= snapshot.rows.size()) return false;
  const QueueRow& set = snapshot.rows[row];
  const bool held = set.state == QueueSetState::kPaused || set.state == QueueSetState::kStopped;
  switch (command) {
    case kQueueOpenFolderCommand:
      return !set.folder.empty();
    case kQueueRemoveCommand:
      // Not one on its way: its page or its pictures are in flight.
      return set.state == QueueSetState::kWaiting || held;
    case kQueueMoveUpCommand:
      return row > 0;
    case kQueueMoveDownCommand:
      return static_cast<size_t>(row) + 1 < snapshot.rows.size();
    case kQueueRetryFailedCommand:
      // A set whose page failed may have no failed pictures to count, so that flag is enough by
      // itself. Either way the set must be finished, paused or stopped.
      return (set.failed > 0 || set.pageFailed) && (QueueSetFinished(set.state) || held);
    default:
      return false;
  }
}

std::wstring CellText(const QueueRow& row, int index, int column) {
  switch (column) {
    case kNumberColumn:
      return std::to_wstring(index + 1);
    case kTitleColumn:
      return GbkToWide(row.title);
    case kSavedColumn:
      // A negative total stands for an unknown one: 3 saved then reads 3/?.
      return std::to_wstring(row.saved) + L"/" + (row.total < 0 ? L"?" : std::to_wstring(row.total));
    case kSkippedColumn:
      return std::to_wstring(row.skipped);
    case kFailedColumn:
      return std::to_wstring(row.failed);
    case kStateColumn:
      return QueueSetStateText(row.state);
    default:
      return {};
  }
}

// The window is no dialog and the program's loop knows nothing of it, so its controls
// take Esc (close) and Tab (the next control) themselves.
LRESULT CALLBACK ControlKeys(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    // Posted rather than sent, so the control is done with this key before the window closes.
    PostMessageW(GetParent(control), WM_CLOSE, 0, 0);
    return 0;
  }
  if (message == WM_KEYDOWN && wParam == VK_TAB) {
    // A negative key state means Shift is held, which makes the search go backwards.
    const HWND next = GetNextDlgTabItem(GetParent(control), control, GetKeyState(VK_SHIFT) < 0);
    if (next) SetFocus(next);
    return 0;
  }
  // TranslateMessage also makes a WM_CHAR of these keys; it is swallowed so that the control does
  // not act on a key already dealt with.
  if (message == WM_CHAR && (wParam == VK_ESCAPE || wParam == VK_TAB)) return 0;
  // The subclass has to come off before the control's window is gone; the message still goes on to
  // the control's own procedure.
  if (message == WM_NCDESTROY) RemoveWindowSubclass(control, ControlKeys, 0);
  return DefSubclassProc(control, message, wParam, lParam);
}

// Writes only on a difference, which spares a repaint at each timer tick. The buffer has one place
// more than the text for the terminating null, and the resize cuts it to the length copied.
void SetTextIfChanged(HWND window, const std::wstring& text) {
  std::wstring now(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  now.resize(static_cast<size_t>(GetWindowTextW(window, now.data(), static_cast<int>(now.size()))));
  if (now != text) SetWindowTextW(window, text.c_str());
}

}  // namespace

QueueWindow::QueueWindow(HWND owner, HICON icon, QueueWindowSource source)
    : owner_(owner), icon_(icon), source_(std::move(source)) {}

QueueWindow::~QueueWindow() { Destroy(); }  // before the font and the menu go

// In a window class a system colour index plus one stands for that colour's brush, so there is no
// brush to make or delete.
void QueueWindow::DescribeClass(WNDCLASSW& wc) { wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1); }

// Nothing is filled in here: making a hidden window visible sends WM_SHOWWINDOW, whose handler
// updates the contents and starts the timer.
void QueueWindow::Show() {
  if (!window_ && !CreateWindowAndControls()) return;
  if (IsIconic(window_)) {
    ShowWindow(window_, SW_RESTORE);
  } else if (!IsWindowVisible(window_)) {
    ShowWindow(window_, SW_SHOW);
  }
  SetForegroundWindow(window_);
}

// A hidden window can be passed over, as it is brought up to date when it is next shown.
void QueueWindow::Refresh() {
  if (IsOpen()) Update();
}

bool QueueWindow::IsOpen() const { return window_ && IsWindowVisible(window_); }

void QueueWindow::Close() {
  if (window_) ShowWindow(window_, SW_HIDE);
}

// Enables or greys the items of the one shared menu for this row, so the result holds only until
// the next call. Null for a row outside the snapshot or before the menu is made.
HMENU QueueWindow::RowMenu(int row) {
  if (!rowMenu_ || row < 0 || static_cast<size_t>(row) >= snapshot_.rows.size()) return nullptr;
  for (const UINT command : {kQueueOpenFolderCommand, kQueueRemoveCommand, kQueueMoveUpCommand, kQueueMoveDownCommand,
                             kQueueRetryFailedCommand}) {
    EnableMenuItem(rowMenu_.get(), command,
                   MF_BYCOMMAND | (RowCommandEnabled(snapshot_, row, command) ? MF_ENABLED : MF_GRAYED));
  }
  return rowMenu_.get();
}

bool QueueWindow::CreateWindowAndControls() {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  // Only a font created here goes into messageFont_, which owns it; font_ just holds whichever
  // handle was chosen. The stock font is the last resort when the system's message font cannot be
  // had.
  if (FontFamilyInstalled(L"宋体")) {
    font_ = PageFont();
  } else {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
      messageFont_.Reset(CreateFontIndirectW(&metrics.lfMessageFont));
    }
    font_ = messageFont_ ? messageFont_.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }
  rowMenu_.Reset(CreatePopupMenu());
  AppendMenuW(rowMenu_.get(), MF_STRING, kQueueOpenFolderCommand, L"打开文件夹");
  AppendMenuW(rowMenu_.get(), MF_SEPARATOR, 0, nullptr);
  AppendMenuW(rowMenu_.get(), MF_STRING, kQueueRemoveCommand, L"移除");
  AppendMenuW(rowMenu_.get(), MF_STRING, kQueueMoveUpCommand, L"上移");
  AppendMenuW(rowMenu_.get(), MF_STRING, kQueueMoveDownCommand, L"下移");
  AppendMenuW(rowMenu_.get(), MF_SEPARATOR, 0, nullptr);
  AppendMenuW(rowMenu_.get(), MF_STRING, kQueueRetryFailedCommand, L"重试失败的图片");

  // The wanted client area. AdjustWindowRectEx turns it into the outer rectangle, whose left and
  // top become negative, so width and height are taken as differences.
  RECT bounds{0, 0, 640, 400};
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  AdjustWindowRectEx(&bounds, style, FALSE, 0);
  if (!Create(0, kCaption, style, CW_USEDEFAULT, CW_USEDEFAULT, bounds.right - bounds.left, bounds.bottom - bounds.top,
              owner_)) {
    return false;
  }
  if (icon_) {
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  }
  // Makes a child without size, as OnSize places them all at the end. For a child window the menu
  // parameter carries the control's id, which comes back in WM_COMMAND.
  const auto make = [this](const wchar_t* className, const wchar_t* text, DWORD style, int id, DWORD exStyle = 0) {
    const HWND control =
        CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SetWindowSubclass(control, ControlKeys, 0, 0);
    return control;
  };
  // With LVS_OWNERDATA the list stores no rows: it asks for cell texts through LVN_GETDISPINFOW
  // and keeps the selection by index alone, which UpdateList has to put right when sets move.
  list_ = make(WC_LISTVIEWW, L"", LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_SINGLESEL | WS_TABSTOP,
               kQueueListId, WS_EX_CLIENTEDGE);
  ListView_SetExtendedListViewStyle(list_, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    column.pszText = const_cast<wchar_t*>(kColumns[i].caption);
    column.cx = kColumns[i].width;
    column.fmt = kColumns[i].format;
    column.iSubItem = i;
    ListView_InsertColumn(list_, i, &column);
  }
  progress_ = make(PROGRESS_CLASSW, L"", PBS_SMOOTH, kQueueProgressId);
  speedLine_ = make(L"STATIC", L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX, kQueueSpeedLineId);
  pauseButton_ = make(L"BUTTON", kPauseCaption, BS_PUSHBUTTON | WS_TABSTOP, kQueuePauseResumeCommand);
  clearButton_ = make(L"BUTTON", L"清除已完成", BS_PUSHBUTTON | WS_TABSTOP, kQueueClearFinishedCommand);
  // All five or none, since the code that follows uses the controls without testing each one.
  if (!list_ || !progress_ || !speedLine_ || !pauseButton_ || !clearButton_) {
    Destroy();
    return false;
  }
  RECT client{};
  GetClientRect(window_, &client);
  // OnSize ignores sizes that arrive before the list exists, so the first layout is made here.
  OnSize(client.right, client.bottom);
  lastFocus_ = list_;
  return true;
}

LRESULT QueueWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      OnSize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_GETMINMAXINFO: {
      // The tracking limit is on the outer size, so the frame is added to the smallest client
      // area.
      RECT bounds{0, 0, kMinimumClientWidth, kMinimumClientHeight};
      AdjustWindowRectEx(&bounds, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)), FALSE, 0);
      auto& info = *reinterpret_cast<MINMAXINFO*>(lParam);
      info.ptMinTrackSize = {bounds.right - bounds.left, bounds.bottom - bounds.top};
      return 0;
    }
    case WM_SHOWWINDOW:
      if (wParam) {
        // Update rather than Refresh: this message comes before the window turns visible, and
        // Refresh would still take it for hidden.
        Update();
        SetTimer(window_, kSpeedTimer, kSpeedTimerSpacing, nullptr);
      } else {
        KillTimer(window_, kSpeedTimer);
        speed_.Clear();  // a speed from before the window was away would mislead
      }
      return DefWindowProcW(window_, message, wParam, lParam);
    case WM_TIMER:
      if (wParam == kSpeedTimer) Refresh();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) != list_) return DefWindowProcW(window_, message, wParam, lParam);
      OnContextMenu(list_, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        // Noted while the focus is still inside, so that WM_SETFOCUS can give it back when the
        // window is activated again.
        const HWND focus = GetFocus();
        if (focus && IsChild(window_, focus)) lastFocus_ = focus;
      }
      return DefWindowProcW(window_, message, wParam, lParam);
    case WM_SETFOCUS:
      // The remembered button may have been disabled meanwhile; the list is never disabled here
      // and so can always take the focus.
      SetFocus(lastFocus_ && IsWindow(lastFocus_) && IsWindowEnabled(lastFocus_) ? lastFocus_ : list_);
      return 0;
    case WM_KEYDOWN:
      // Only for the case that the window itself has the focus; its controls catch Esc in
      // ControlKeys.
      if (wParam == VK_ESCAPE) {
        Close();
        return 0;
      }
      return DefWindowProcW(window_, message, wParam, lParam);
    case WM_CLOSE:
      Close();  // the owner ends the window when the program leaves
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

// Lays out from the bottom right. A client area of 640 by 400 puts the buttons at 368, the
// progress bar at 346 and leaves the list 332 high; the buttons start at 434 and 536, so the speed
// line gets a width of 420.
void QueueWindow::OnSize(int width, int height) {
  if (!list_) return;
  const int buttonsTop = height - kMargin - kButtonHeight;
  const int clearLeft = width - kMargin - kButtonWidth;
  const int pauseLeft = clearLeft - kGap - kButtonWidth;
  const int progressTop = buttonsTop - kGap - kProgressHeight;
  const int listHeight = progressTop - kGap - kMargin;
  HDWP moves = BeginDeferWindowPos(5);
  const auto place = [&moves](HWND control, int x, int y, int w, int h) {
    // Each call may return another handle, which must be used from then on; null means the batch
    // has failed, and the remaining moves are skipped. Sizes that a small window would make
    // negative are held at zero.
    if (moves) moves = DeferWindowPos(moves, control, nullptr, x, y, std::max(w, 0), std::max(h, 0), SWP_NOZORDER);
  };
  place(list_, kMargin, kMargin, width - 2 * kMargin, listHeight);
  place(progress_, kMargin, progressTop, width - 2 * kMargin, kProgressHeight);
  place(speedLine_, kMargin, buttonsTop + (kButtonHeight - kLineHeight) / 2, pauseLeft - kGap - kMargin, kLineHeight);
  place(pauseButton_, pauseLeft, buttonsTop, kButtonWidth, kButtonHeight);
  place(clearButton_, clearLeft, buttonsTop, kButtonWidth, kButtonHeight);
  if (moves) EndDeferWindowPos(moves);
  // The title takes the room the other columns leave.
  RECT listClient{};
  GetClientRect(list_, &listClient);
  int others = 0;
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    if (i != kTitleColumn) others += ListView_GetColumnWidth(list_, i);
  }
  // The scroll bar's width is left free even while none shows, so that its appearance does not
  // push the columns past the edge. At their starting widths the other columns take 268.
  ListView_SetColumnWidth(
      list_, kTitleColumn,
      std::max(kMinimumTitleWidth, static_cast<int>(listClient.right) - others - GetSystemMetrics(SM_CXVSCROLL)));
}

void QueueWindow::OnCommand(UINT id, HWND control, UINT notification) {
  // Controls report more than clicks through WM_COMMAND; a command without a control handle, as
  // from a menu, passes.
  if (control && notification != BN_CLICKED) return;
  switch (id) {
    case kQueuePauseResumeCommand:
      PressPauseResume();
      break;
    case kQueueClearFinishedCommand:
      if (source_.clearFinished) source_.clearFinished();
      Update();
      break;
    case kQueueOpenFolderCommand:
    case kQueueRemoveCommand:
    case kQueueMoveUpCommand:
    case kQueueMoveDownCommand:
    case kQueueRetryFailedCommand: {
      const int row = SelectedRow();
      // Handed on by id, because RunRowCommand takes a new snapshot in which this row may be
      // another set.
      if (row >= 0) RunRowCommand(id, snapshot_.rows[row].id);
      break;
    }
    default:
      break;
  }
}

LRESULT QueueWindow::OnNotify(const NMHDR& header) {
  if (header.hwndFrom != list_) return 0;
  if (header.code == LVN_GETDISPINFOW) {
    // The list expects its answer in the structure it sent, so the const added for OnNotify is
    // cast away.
    FillCell(const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header)).item);
  } else if (header.code == LVN_ODFINDITEMW) {
    return FindRow(reinterpret_cast<const NMLVFINDITEMW&>(header));
  }
  return 0;
}

int QueueWindow::FindRow(const NMLVFINDITEMW& find) const {
  // Typing in the list looks in its first column, the sets' numbers; 0 would be row 0.
  if (!(find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !find.lvfi.psz) return -1;
  const std::wstring typed = find.lvfi.psz;
  const int count = static_cast<int>(snapshot_.rows.size());
  // Starts where the list asks and wraps round: with 5 rows and a start at 3 the order is 3, 4, 0,
  // 1, 2. A partial search for 1 accepts 1, 10 and 11, a full one only 1. Without rows the loop
  // never runs, so the modulo has no zero divisor.
  for (int i = 0; i < count; ++i) {
    const int row = (std::max(find.iStart, 0) + i) % count;
    const std::wstring number = std::to_wstring(row + 1);
    const bool partial = (find.lvfi.flags & LVFI_PARTIAL) != 0;
    if (partial ? number.compare(0, typed.size(), typed) == 0 : number == typed) return row;
  }
  return -1;
}

void QueueWindow::FillCell(LVITEMW& item) const {
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  // The list may still count rows that the latest snapshot has lost; their cells stay blank.
  const bool known = item.iItem >= 0 && static_cast<size_t>(item.iItem) < snapshot_.rows.size();
  const std::wstring text = known ? CellText(snapshot_.rows[item.iItem], item.iItem, item.iSubItem) : L"";
  // Cuts a text that is too long for the list's buffer and still ends it with a null.
  lstrcpynW(item.pszText, text.c_str(), item.cchTextMax);
}

void QueueWindow::OnContextMenu(HWND from, POINT at) {
  int row = -1;
  if (at.x == -1 && at.y == -1) {
    // Shift+F10 or the menu key: the selected row, the menu under it.
    row = SelectedRow();
    if (row < 0) return;
    ListView_EnsureVisible(from, row, FALSE);
    RECT bounds{};
    ListView_GetItemRect(from, row, &bounds, LVIR_LABEL);
    at = {bounds.left, bounds.bottom};
    ClientToScreen(from, &at);
  } else {
    LVHITTESTINFO hit{};
    // The message gives screen coordinates, while the hit test wants the list's own.
    hit.pt = at;
    ScreenToClient(from, &hit.pt);
    row = ListView_HitTest(from, &hit);
  }
  if (row < 0 || static_cast<size_t>(row) >= snapshot_.rows.size()) return;
  // Taken before the menu opens: messages go on being handled while it is up, and a refresh may
  // replace snapshot_ and reorder its rows.
  const uint64_t id = snapshot_.rows[row].id;
  const HMENU menu = RowMenu(row);
  // The command comes back here rather than as WM_COMMAND, tied to the row the menu was
  // opened on, whatever the selection does meanwhile.
  const UINT command = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
  // Zero means that the menu was dismissed without a choice.
  if (command) RunRowCommand(command, id);
}

void QueueWindow::RunRowCommand(UINT command, uint64_t id) {
  // Judged on the queue as it is now: the set may have started since the list was drawn.
  Update();
  const int row = RowOf(id);
  // A set that has gone meanwhile gives row -1, which is refused here, so the index below is
  // valid.
  if (!RowCommandEnabled(snapshot_, row, command)) return;
  const QueueRow set = snapshot_.rows[row];  // the source may change the queue under it
  switch (command) {
    case kQueueOpenFolderCommand:
      if (source_.openFolder) source_.openFolder(set);
      break;
    case kQueueRemoveCommand:
      if (source_.remove) source_.remove(id);
      break;
    case kQueueMoveUpCommand:
    case kQueueMoveDownCommand:
      if (source_.move) source_.move(id, command == kQueueMoveUpCommand ? -1 : 1);
      break;
    case kQueueRetryFailedCommand:
      if (source_.retryFailed) source_.retryFailed(id);
      break;
    default:
      break;
  }
  // Shows the result at once instead of waiting for the queue's news or the timer.
  Update();
  if (command == kQueueMoveUpCommand || command == kQueueMoveDownCommand) {
    // The set has a new place after the move; scrolling there keeps it in sight for moving it
    // again.
    const int moved = RowOf(id);
    if (moved >= 0) ListView_EnsureVisible(list_, moved, FALSE);
  }
}

void QueueWindow::PressPauseResume() {
  // The press acts on the queue as it is now, not as last drawn; if it is by then neither running
  // nor resumable, nothing is called.
  Update();
  if (snapshot_.running) {
    if (source_.pause) source_.pause();
  } else if (snapshot_.resumable) {
    if (source_.resume) source_.resume();
  }
  Update();
}

void QueueWindow::Update() {
  if (!window_) return;
  // The old snapshot is kept for the length of the update: UpdateList needs the rows as last drawn
  // to tell which changed and which sets were selected. Without a callback the queue counts as
  // empty.
  QueueSnapshot previous = std::exchange(snapshot_, source_.snapshot ? source_.snapshot() : QueueSnapshot{});
  UpdateList(previous);
  UpdateProgressAndSpeed();
  UpdateButtons();
}

void QueueWindow::UpdateList(const QueueSnapshot& previous) {
  const auto idAt = [&previous](int row) -> std::optional<uint64_t> {
    if (row < 0 || static_cast<size_t>(row) >= previous.rows.size()) return std::nullopt;
    return previous.rows[row].id;
  };
  // Read before the item count changes, because a shorter list drops the selection and focus of
  // rows past its end.
  const int selected = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
  const int focused = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
  const std::optional<uint64_t> selectedId = idAt(selected);
  const std::optional<uint64_t> focusedId = idAt(focused);

  const int count = static_cast<int>(snapshot_.rows.size());
  if (count != ListView_GetItemCount(list_)) {
    // The flags keep the scroll position and stop the list from repainting as a whole; the loop
    // below asks for the rows that need it.
    ListView_SetItemCountEx(list_, count, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
  }
  // Only the rows in view are drawn again, and of those only the ones that changed.
  const int top = ListView_GetTopIndex(list_);
  // The count per page covers whole rows only, so one more is taken for a row partly in view at
  // the bottom.
  const int bottom = std::min(count, top + ListView_GetCountPerPage(list_) + 1);
  for (int row = std::max(top, 0); row < bottom;) {
    const auto changed = [&](int i) {
      // Compared by place, not by id, since a place on the screen must be redrawn when another set
      // moves into it. Rows past the old end count as changed.
      return static_cast<size_t>(i) >= previous.rows.size() || !SameCells(previous.rows[i], snapshot_.rows[i]);
    };
    if (!changed(row)) {
      ++row;
      continue;
    }
    // Neighbouring changes are redrawn in one call: with rows 2, 3, 4 and 6 changed, the calls
    // cover 2 to 4 and then 6.
    int last = row;
    while (last + 1 < bottom && changed(last + 1)) ++last;
    ListView_RedrawItems(list_, row, last);
    row = last + 1;
  }

  // The list keeps its selection by place; it belongs to the set, wherever that went.
  const int newSelected = selectedId ? RowOf(*selectedId) : -1;
  const int newFocused = focusedId ? RowOf(*focusedId) : -1;
  // Index -1 addresses all items, so this also works when the old row is past the new end. The
  // focus below is cleared by its index and therefore needs the check against count.
  if (newSelected != selected && selected >= 0) ListView_SetItemState(list_, -1, 0, LVIS_SELECTED);
  if (newFocused != focused && focused >= 0 && focused < count) ListView_SetItemState(list_, focused, 0, LVIS_FOCUSED);
  if (newSelected >= 0 && newSelected != selected) {
    ListView_SetItemState(list_, newSelected, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetSelectionMark(list_, newSelected);
  }
  if (newFocused >= 0 && newFocused != focused) ListView_SetItemState(list_, newFocused, LVIS_FOCUSED, LVIS_FOCUSED);
}

void QueueWindow::UpdateProgressAndSpeed() {
  const QueueProgress progress = QueueProgressOf(snapshot_);
  // An empty queue gets the range 0 to 1 with position 0, which draws an empty bar. The upper
  // bound keeps a 64-bit total within what the control's int range can hold.
  const int high = static_cast<int>(std::clamp<int64_t>(progress.total, 1, INT_MAX));
  const int position = static_cast<int>(std::clamp<int64_t>(progress.ended, 0, high));
  // With FALSE, PBM_GETRANGE returns the upper limit. Range and position are sent only when they
  // differ, which saves redrawing the bar.
  if (SendMessageW(progress_, PBM_GETRANGE, FALSE, 0) != high) SendMessageW(progress_, PBM_SETRANGE32, 0, high);
  if (SendMessageW(progress_, PBM_GETPOS, 0, 0) != position) SendMessageW(progress_, PBM_SETPOS, position, 0);

  if (snapshot_.running) {
    speed_.Add(QueueSpeed::Clock::now(), snapshot_.picturesEnded, snapshot_.bytesSaved);
  } else {
    // Dropped on a pause, so that the idle time does not lower the speed once the queue goes on.
    speed_.Clear();
  }
  const auto rate = snapshot_.running ? speed_.Current() : std::nullopt;
  SetTextIfChanged(speedLine_, QueueSpeedText(rate, std::max<int64_t>(progress.total - progress.ended, 0)));
}

void QueueWindow::UpdateButtons() {
  const bool resume = !snapshot_.running && snapshot_.resumable;
  // When the queue is neither running nor resumable the button reads 暂停 and is disabled below.
  SetTextIfChanged(pauseButton_, resume ? kResumeCaption : kPauseCaption);
  const bool anyFinished = std::any_of(snapshot_.rows.begin(), snapshot_.rows.end(),
                                       [](const QueueRow& row) { return QueueSetFinished(row.state); });
  for (const auto& [button, enabled] :
       {std::pair{pauseButton_, snapshot_.running || snapshot_.resumable}, std::pair{clearButton_, anyFinished}}) {
    // A button disabled with the focus would leave the keys nowhere (Esc and Tab included).
    if (!enabled && GetFocus() == button) SetFocus(list_);
    EnableWindow(button, enabled);
  }
}

int QueueWindow::SelectedRow() const {
  const int row = ListView_GetNextItem(list_, -1, LVNI_SELECTED);
  // Checked against the snapshot as well, so a caller may index its rows with any result but -1.
  return row >= 0 && static_cast<size_t>(row) < snapshot_.rows.size() ? row : -1;
}

// Gives the set's place in the current snapshot, or -1 if it is no longer there. The result is
// good only until the next Update.
int QueueWindow::RowOf(uint64_t id) const {
  const auto found =
      std::find_if(snapshot_.rows.begin(), snapshot_.rows.end(), [id](const QueueRow& row) { return row.id == id; });
  return found == snapshot_.rows.end() ? -1 : static_cast<int>(found - snapshot_.rows.begin());
}

}  // namespace pictavo
