// The queue window, fed by a stand-in queue: its rows read back as a screen reader reads
// them, the selection staying with its set, the row menu and the buttons calling the
// queue, the progress and the speed line.

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main/queue_speed.h"
#include "app/main/queue_window.h"
#include "app/pages/control_text.h"
#include "base/gbk_wide.h"

namespace pictavo {
namespace {

using State = QueueSetState;

// Builds a set's row from the counts the list shows. A `total` of -1 stands for a set whose
// pictures are not listed yet, which the list shows as "?". The title is given wide and stored as
// GBK, the encoding the row holds. With an empty `folder` the row has no first file either, so
// there is nothing to open.
QueueRow Row(uint64_t id, const std::wstring& title, int total, int saved, int skipped, int failed, State state,
             std::wstring folder = L"") {
  QueueRow row;
  row.id = id;
  row.title = WideToGbk(title);
  row.total = total;
  row.saved = saved;
  row.skipped = skipped;
  row.failed = failed;
  row.state = state;
  row.folder = std::move(folder);
  if (!row.folder.empty()) row.firstFile = row.folder + L"\\1.jpg";
  return row;
}

// Takes what is in the thread's message queue and returns as soon as it is empty. It does not
// wait, so a timer not yet due stays undelivered.
void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A queue that is only its snapshot, and what was asked of it.
struct FakeQueue {
  // Tests write the rows and flags here directly, then call Change() so that the version differs
  // from the one the window last saw.
  QueueSnapshot snapshot;
  // One entry for each request in the order it came, with the set's id and arguments spelled out.
  // A refused command shows as an entry that is absent.
  std::vector<std::wstring> calls;
  // Lets a test prove that a hidden window does not ask for snapshots.
  int snapshotsTaken = 0;

  // Gives the row's index, or -1 for an unknown id. `remove` and `move` use the index as it is, so
  // the id they get must belong to a row in the snapshot.
  int Find(uint64_t id) const {
    for (size_t i = 0; i < snapshot.rows.size(); ++i) {
      if (snapshot.rows[i].id == id) return static_cast<int>(i);
    }
    return -1;
  }
  void Change() { ++snapshot.version; }

  // The callbacks hold `this`, so the queue must stay where it is and outlive the window made from
  // them.
  QueueWindowSource Source() {
    QueueWindowSource source;
    source.snapshot = [this] {
      ++snapshotsTaken;
      return snapshot;
    };
    source.pause = [this] { calls.push_back(L"pause"); };
    source.resume = [this] { calls.push_back(L"resume"); };
    source.clearFinished = [this] { calls.push_back(L"clear"); };
    // Changes the rows as well as noting the call, so the list can be checked afterwards without
    // the test editing the snapshot. `move` does the same; the others only note the call.
    source.remove = [this](uint64_t id) {
      calls.push_back(L"remove " + std::to_wstring(id));
      snapshot.rows.erase(snapshot.rows.begin() + Find(id));
      Change();
    };
    source.retryFailed = [this](uint64_t id) { calls.push_back(L"retry " + std::to_wstring(id)); };
    source.move = [this](uint64_t id, int by) {
      calls.push_back(L"move " + std::to_wstring(id) + L" " + std::to_wstring(by));
      const int at = Find(id);
      // Swaps the set with the one `by` places away: "move 22 -1" with set 22 in row 1 swaps rows
      // 1 and 0. Both indexes must lie inside the rows, so the window has to hold back a move past
      // either end.
      std::swap(snapshot.rows[at], snapshot.rows[at + by]);
      Change();
    };
    source.openFolder = [this](const QueueRow& row) {
      calls.push_back(L"open " + std::to_wstring(row.id) + L" " + row.folder + L" " + row.firstFile);
    };
    return source;
  }
};

// Tests fill `queue_` first and then call Open(). Later edits follow one order: change the
// snapshot, call Change(), then Refresh(), then read the list back.
class QueueWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A bare top-level window serves as owner. It has no WS_VISIBLE, so it never appears on the
    // screen.
    owner_ = CreateWindowExW(0, L"STATIC", L"queue window test", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner_, nullptr);
    // A system icon is shared, so nothing has to destroy it.
    icon_ = LoadIconW(nullptr, IDI_APPLICATION);
  }
  void TearDown() override {
    // The queue window ends before its owner, because destroying an owner also destroys the
    // windows it owns. `owner_` may already be null when a test has destroyed it itself.
    window_.reset();
    if (owner_) DestroyWindow(owner_);
  }

  // Makes a new QueueWindow each time and looks up its list again, since the handle of an earlier
  // window's list is of no use once that window is gone.
  void Open() {
    window_ = std::make_unique<QueueWindow>(owner_, icon_, queue_.Source());
    window_->Show();
    PumpMessages();
    ASSERT_TRUE(window_->IsOpen());
    list_ = GetDlgItem(window_->Window(), kQueueListId);
    ASSERT_NE(list_, nullptr);
  }
  void Refresh() {
    window_->Refresh();
    PumpMessages();
  }

  // The six columns are the row's number, title, saved/total, skipped, failed and state. A set
  // with total 12, saved 3, skipped 1 and failed 8 reads "3/12", "1", "8".
  std::vector<std::wstring> Cells(int row) const {
    std::vector<std::wstring> cells;
    for (int column = 0; column < 6; ++column) cells.push_back(ListViewCellText(list_, row, column));
    return cells;
  }
  // Gives -1 when no row is selected.
  int Selected() const { return ListView_GetNextItem(list_, -1, LVNI_SELECTED); }
  // Sets the focus along with the selection, as a click on the row would. The last argument is the
  // mask of the bits to change.
  void Select(int row) const {
    ListView_SetItemState(list_, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  // Comes in as a menu choice does, with no control handle in the last parameter, and the window
  // has to find the row from the selection.
  void Command(UINT id) const { SendMessageW(window_->Window(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  HWND Control(int id) const { return GetDlgItem(window_->Window(), id); }

  HWND owner_ = nullptr;
  HICON icon_ = nullptr;
  // Declared before `window_`, so it is destroyed after it and the window's callbacks stay valid.
  FakeQueue queue_;
  std::unique_ptr<QueueWindow> window_;
  HWND list_ = nullptr;
};

TEST_F(QueueWindowTest, ShowsOneRowPerSetAndFollowsTheQueueKeepingTheSelectionOnItsSet) {
  // One row for each state text, with ids unlike the row numbers, so that a mix-up of id and
  // position shows.
  queue_.snapshot.rows = {
      Row(11, L"清新女生头像", 10, 5, 0, 0, State::kSaving, L"C:\\p\\清新女生头像"),
      Row(12, L"情侣头像 第二套", -1, 0, 0, 0, State::kWaiting),
      Row(13, L"文字", -1, 0, 0, 0, State::kFetchingPage),
      Row(14, L"卡通", 8, 6, 2, 0, State::kDone),
      Row(15, L"欧美", 12, 3, 1, 8, State::kFailed),
      Row(16, L"男生", 20, 4, 0, 0, State::kPaused),
      Row(17, L"全部", 7, 1, 0, 0, State::kStopped),
  };
  Open();
  const HWND window = window_->Window();
  wchar_t caption[32] = {};
  GetWindowTextW(window, caption, 32);
  EXPECT_STREQ(caption, L"下载队列");
  EXPECT_EQ(GetWindow(window, GW_OWNER), owner_);
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)), icon_);
  EXPECT_NE(GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME, 0);

  ASSERT_EQ(ListView_GetItemCount(list_), 7);
  const std::vector<std::vector<std::wstring>> expected = {
      {L"1", L"清新女生头像", L"5/10", L"0", L"0", L"下载中"}, {L"2", L"情侣头像 第二套", L"0/?", L"0", L"0", L"等待"},
      {L"3", L"文字", L"0/?", L"0", L"0", L"获取中"},          {L"4", L"卡通", L"6/8", L"2", L"0", L"已完成"},
      {L"5", L"欧美", L"3/12", L"1", L"8", L"失败"},           {L"6", L"男生", L"4/20", L"0", L"0", L"已暂停"},
      {L"7", L"全部", L"1/7", L"0", L"0", L"已停止"},
  };
  for (int row = 0; row < 7; ++row) EXPECT_EQ(Cells(row), expected[row]) << row;

  // A row's counts change and the selected set moves two places up.
  Select(3);
  queue_.snapshot.rows[0].saved = 9;
  // Rotates rows 1 to 3 so that the order 12, 13, 14 becomes 14, 12, 13. The selected set 14 goes
  // from row 3 to row 1.
  std::rotate(queue_.snapshot.rows.begin() + 1, queue_.snapshot.rows.begin() + 3, queue_.snapshot.rows.begin() + 4);
  queue_.Change();
  Refresh();
  EXPECT_EQ(Cells(0), (std::vector<std::wstring>{L"1", L"清新女生头像", L"9/10", L"0", L"0", L"下载中"}));
  EXPECT_EQ(Cells(1), (std::vector<std::wstring>{L"2", L"卡通", L"6/8", L"2", L"0", L"已完成"}));
  EXPECT_EQ(Cells(2), (std::vector<std::wstring>{L"3", L"情侣头像 第二套", L"0/?", L"0", L"0", L"等待"}));
  EXPECT_EQ(Selected(), 1);
  // The focus has to move with the selection, or the arrow keys would go on from the old row.
  EXPECT_EQ(ListView_GetNextItem(list_, -1, LVNI_FOCUSED), 1);
  EXPECT_EQ(ListView_GetSelectedCount(list_), 1u);

  // The sets before it go: the list is shorter and the selection still on it; when it
  // goes itself, nothing is selected.
  queue_.snapshot.rows.erase(queue_.snapshot.rows.begin());
  queue_.Change();
  Refresh();
  EXPECT_EQ(ListView_GetItemCount(list_), 6);
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(Cells(0)[1], L"卡通");
  // Set 14 came to row 0 with the erase before, so this one takes away the selected set itself.
  queue_.snapshot.rows.erase(queue_.snapshot.rows.begin());
  queue_.Change();
  Refresh();
  EXPECT_EQ(ListView_GetItemCount(list_), 5);
  EXPECT_EQ(Selected(), -1);
  // The first column counts positions and not ids, so the last of five rows reads "5".
  EXPECT_EQ(Cells(4)[0], L"5");
  EXPECT_EQ(Cells(5)[0], L"");  // past the end

  // Laid out on resizing: the list over the progress bar over the buttons, the buttons
  // in the bottom right corner.
  SetWindowPos(window, nullptr, 0, 0, 900, 640, SWP_NOMOVE | SWP_NOZORDER);
  RECT client{};
  GetClientRect(window, &client);
  // Window rectangles come in screen coordinates. Mapping both corners into the client area makes
  // them comparable with `client`.
  const auto placed = [window](HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  const RECT list = placed(list_);
  const RECT progress = placed(Control(kQueueProgressId));
  const RECT clear = placed(Control(kQueueClearFinishedCommand));
  const RECT pause = placed(Control(kQueuePauseResumeCommand));
  const RECT speed = placed(Control(kQueueSpeedLineId));
  EXPECT_EQ(clear.right, client.right - 8);
  EXPECT_EQ(clear.bottom, client.bottom - 8);
  EXPECT_LT(pause.right, clear.left);
  EXPECT_LT(speed.right, pause.left);
  EXPECT_LT(list.bottom, progress.top);
  EXPECT_LT(progress.bottom, pause.top);
  EXPECT_EQ(list.right, client.right - 8);
}

TEST_F(QueueWindowTest, RowCommandsCallTheQueueWithTheRowsSetAndOnlyWhenTheyApply) {
  queue_.snapshot.rows = {
      Row(21, L"一", 10, 10, 0, 0, State::kDone, L"C:\\p\\一"),
      Row(22, L"二", 10, 6, 0, 4, State::kPaused, L"C:\\p\\二"),
      Row(23, L"三", -1, 0, 0, 0, State::kWaiting),
  };
  Open();
  Command(kQueueRemoveCommand);  // nothing selected
  EXPECT_TRUE(queue_.calls.empty());

  Select(1);
  // Each command acts on set 22. The rows go from 21, 22, 23 to 22, 21, 23 and, after the move
  // down, back again.
  Command(kQueueOpenFolderCommand);
  Command(kQueueRetryFailedCommand);
  Command(kQueueMoveUpCommand);
  // The selection went with the set; moving it on from the top does nothing.
  EXPECT_EQ(Selected(), 0);
  EXPECT_EQ(Cells(0)[1], L"二");
  Command(kQueueMoveUpCommand);
  Command(kQueueMoveDownCommand);
  EXPECT_EQ(Selected(), 1);
  Command(kQueueRemoveCommand);
  EXPECT_EQ(ListView_GetItemCount(list_), 2);
  EXPECT_EQ(Cells(1)[1], L"三");

  // A set whose state changed since the list was drawn is judged as it is now.
  Select(0);
  // The list is not refreshed here on purpose: it still shows set 21 as done while the queue
  // already says it is saving.
  queue_.snapshot.rows[0].state = State::kSaving;
  queue_.Change();
  // Refused, as a set being saved cannot be removed. Opening its folder still applies, so only
  // that call is added below.
  Command(kQueueRemoveCommand);
  Command(kQueueOpenFolderCommand);
  // The whole list is compared, so the move from the top and the removal of set 21 must both be
  // absent.
  EXPECT_EQ(queue_.calls,
            (std::vector<std::wstring>{L"open 22 C:\\p\\二 C:\\p\\二\\1.jpg", L"retry 22", L"move 22 -1", L"move 22 1",
                                       L"remove 22", L"open 21 C:\\p\\一 C:\\p\\一\\1.jpg"}));
}

// Keys for the row menu, posted once its loop runs: the first item that is enabled, chosen.
void CALLBACK ChooseFirstMenuItem(HWND, UINT, UINT_PTR timer, DWORD) {
  // A timer repeats until it is killed. With no window it is known by the id the system gave it,
  // which arrives here as `timer`.
  KillTimer(nullptr, timer);
  const HWND focus = GetFocus();
  PostMessageW(focus, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 0);
}

TEST_F(QueueWindowTest, TheMenuKeyOpensTheRowMenuOnTheSelectedSet) {
  queue_.snapshot.rows = {
      Row(31, L"一", 10, 10, 0, 0, State::kDone, L"C:\\p\\一"),
      Row(32, L"二", 10, 6, 0, 4, State::kPaused, L"C:\\p\\二"),
  };
  Open();
  Select(1);
  SetFocus(list_);
  // Must be set before the message below, because that call does not return until the menu closes.
  // The menu's own loop delivers the timer, whose callback then posts the keys.
  SetTimer(nullptr, 0, 50, ChooseFirstMenuItem);
  // As the list view sends it for Shift+F10 and the menu key.
  SendMessageW(window_->Window(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list_), MAKELPARAM(-1, -1));
  // The first item opens the folder, and id 32 shows that the menu stood for the selected row and
  // not for the first.
  EXPECT_EQ(queue_.calls, std::vector<std::wstring>{L"open 32 C:\\p\\二 C:\\p\\二\\1.jpg"});
}

TEST_F(QueueWindowTest, TheRowMenuEnablesWhatAppliesToTheRowsSet) {
  struct Case {
    State state;
    int failed;
    bool hasFolder;
    bool remove;
    bool retry;
  };
  // Removing applies to sets that wait, are paused or are stopped. Retrying needs failed pictures
  // and a set not at work: saving with 2 failed offers none, done with 3 failed does. The folder
  // item depends only on whether there is a folder.
  const Case cases[] = {
      {State::kWaiting, 0, false, true, false}, {State::kFetchingPage, 0, false, false, false},
      {State::kSaving, 2, true, false, false},  {State::kDone, 0, true, false, false},
      {State::kDone, 3, true, false, true},     {State::kFailed, 3, true, false, true},
      {State::kFailed, 0, false, false, false}, {State::kPaused, 1, true, true, true},
      {State::kStopped, 1, true, true, true},   {State::kStopped, 0, false, true, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    queue_.snapshot.rows.push_back(
        Row(100 + i, L"套", 10, 0, 0, c.failed, c.state, c.hasFolder ? L"C:\\p\\" + std::to_wstring(i) : L""));
  }
  Open();
  // For a command the menu does not hold, GetMenuState gives -1, which has the tested bits set, so
  // a missing item counts as not enabled.
  const auto enabled = [](HMENU menu, UINT command) {
    return (GetMenuState(menu, command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const HMENU menu = window_->RowMenu(static_cast<int>(i));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(enabled(menu, kQueueOpenFolderCommand), cases[i].hasFolder) << i;
    EXPECT_EQ(enabled(menu, kQueueRemoveCommand), cases[i].remove) << i;
    EXPECT_EQ(enabled(menu, kQueueRetryFailedCommand), cases[i].retry) << i;
    // Moving depends on the position alone: the first row cannot go up and the last cannot go
    // down, whatever their states.
    EXPECT_EQ(enabled(menu, kQueueMoveUpCommand), i > 0) << i;
    EXPECT_EQ(enabled(menu, kQueueMoveDownCommand), i + 1 < std::size(cases)) << i;
  }
  EXPECT_EQ(window_->RowMenu(static_cast<int>(std::size(cases))), nullptr);
  // What the menu greys out is refused when it comes as a command all the same.
  Select(1);
  // Row 1 is fetching its page and has no folder and no failures, so all three commands have to be
  // refused.
  Command(kQueueRemoveCommand);
  Command(kQueueRetryFailedCommand);
  Command(kQueueOpenFolderCommand);
  EXPECT_TRUE(queue_.calls.empty());
}

TEST_F(QueueWindowTest, TheButtonsFollowTheQueue) {
  Open();
  const HWND pause = Control(kQueuePauseResumeCommand);
  const HWND clear = Control(kQueueClearFinishedCommand);
  // Sends the click notice straight to the window, so it arrives even while the button is
  // disabled. This is how the last case below shows that the window itself refuses it.
  const auto click = [this](HWND button) {
    SendMessageW(window_->Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  };
  struct Case {
    bool running;
    bool resumable;
    const wchar_t* caption;
    bool enabled;
    const wchar_t* call;  // what a click asks of the queue
  };
  const Case cases[] = {
      {true, false, L"暂停", true, L"pause"},
      {true, true, L"暂停", true, L"pause"},  // a running queue with sets held back
      {false, true, L"继续", true, L"resume"},
      {false, false, L"暂停", false, nullptr},
  };
  // Running decides before resumable: with both set, the button still pauses. With neither, it
  // keeps the caption "暂停" but is disabled, and a click asks nothing.
  for (const Case& c : cases) {
    queue_.snapshot.running = c.running;
    queue_.snapshot.resumable = c.resumable;
    queue_.calls.clear();
    queue_.Change();
    Refresh();
    EXPECT_EQ(WindowTextOf(pause), c.caption) << c.running << c.resumable;
    EXPECT_EQ(IsWindowEnabled(pause) != FALSE, c.enabled) << c.running << c.resumable;
    click(pause);
    EXPECT_EQ(queue_.calls, c.call ? std::vector<std::wstring>{c.call} : std::vector<std::wstring>{});
  }

  queue_.calls.clear();
  queue_.snapshot.rows = {Row(1, L"一", 10, 2, 0, 0, State::kSaving)};
  queue_.Change();
  Refresh();
  // Clearing needs at least one finished set, and the only one here is still saving.
  EXPECT_FALSE(IsWindowEnabled(clear));
  queue_.snapshot.rows.push_back(Row(2, L"二", 5, 5, 0, 0, State::kDone));
  queue_.Change();
  Refresh();
  EXPECT_TRUE(IsWindowEnabled(clear));
  click(clear);
  EXPECT_EQ(queue_.calls, std::vector<std::wstring>{L"clear"});
}

TEST_F(QueueWindowTest, TheProgressBarCountsPicturesEstimatingSetsNotListedYet) {
  queue_.snapshot.running = true;
  queue_.snapshot.rows = {
      Row(1, L"一", 10, 5, 2, 1, State::kSaving), Row(2, L"二", 20, 20, 0, 0, State::kDone),
      Row(3, L"三", -1, 0, 0, 0, State::kWaiting),  // counted as 15, the average
      Row(4, L"四", -1, 0, 0, 0, State::kFailed),   // its page never came: nothing to count
  };
  Open();
  const HWND progress = Control(kQueueProgressId);
  // The range is 10 + 20 + 15 + 0 = 45, where 15 is (10 + 20) / 2.
  EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, FALSE, 0), 45);
  // Skipped and failed pictures count as dealt with: 5 + 2 + 1 from the first set and 20 from the
  // second make 28.
  EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 28);
  // One look at the totals is no speed yet.
  EXPECT_EQ(WindowTextOf(Control(kQueueSpeedLineId)), L"速度：—　剩余：—");

  queue_.snapshot.rows[2].total = 30;
  queue_.snapshot.rows[0].saved = 7;
  queue_.snapshot.running = false;
  queue_.Change();
  Refresh();
  // The third set's real total replaces its estimate: 10 + 20 + 30 = 60. The position is 7 + 2 + 1
  // + 20 = 30.
  EXPECT_EQ(SendMessageW(progress, PBM_GETRANGE, FALSE, 0), 60);
  EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 30);
  EXPECT_EQ(WindowTextOf(Control(kQueueSpeedLineId)), L"速度：—　剩余：—");
}

TEST(QueueSpeedTest, TakesTheRateOverTheLastSecondsAndTellsTheTimeLeft) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  // Times are made up from a fixed start, so the rates come out exact and nothing has to wait.
  const QueueSpeed::Clock::time_point t0{};
  QueueSpeed speed(seconds(8));
  // Pictures and bytes are running totals, not amounts since the last sample. The first sample is
  // a base to measure from and gives no rate yet.
  speed.Add(t0, 100, 0);
  EXPECT_FALSE(speed.Current());
  speed.Add(t0 + milliseconds(500), 101, 1000);
  EXPECT_FALSE(speed.Current());  // under a second
  speed.Add(t0 + seconds(2), 106, 1024 * 1024);
  ASSERT_TRUE(speed.Current());
  // (106 - 100) pictures over 2 seconds. The 1 MB in the same time gives 512KB a second, and 240
  // pictures left at 3 a second take 80 seconds.
  EXPECT_DOUBLE_EQ(speed.Current()->pictures, 3.0);
  EXPECT_EQ(QueueSpeedText(speed.Current(), 240), L"速度：3.0张/秒，512KB/秒　剩余：约1分20秒");
  // Samples older than the span no longer count: 10 pictures in the last 8 seconds.
  speed.Add(t0 + seconds(9), 110, 1024 * 1024);
  speed.Add(t0 + seconds(10), 116, 1024 * 1024);
  // Eight seconds before the newest sample is the one at 2 seconds with 106 pictures, so the rate
  // is (116 - 106) / 8.
  EXPECT_DOUBLE_EQ(speed.Current()->pictures, 10.0 / 8);
  // Totals that went back are a new start.
  speed.Add(t0 + seconds(11), 5, 0);
  // 5 is less than 116, so the older samples are dropped and the one left gives no rate.
  EXPECT_FALSE(speed.Current());

  struct Case {
    double pictures;
    double bytes;
    int64_t left;
    const wchar_t* text;
  };
  // The time left is pictures left over pictures a second: 1 / 0.4 = 2.5 becomes 3 seconds, and
  // 240 / 2 = 120 gives "2分" with no seconds. 7300 / 0.5 = 14600 seconds is 4 hours, 3 minutes and
  // 20 seconds, and the seconds are left out once there are hours. A rate of zero or nothing left
  // gives a dash.
  const Case cases[] = {
      {0.4, 300, 1, L"速度：0.4张/秒，300B/秒　剩余：约3秒"},  // rounded up, never "约0秒" with pictures left
      {2, 3.5 * 1024 * 1024, 240, L"速度：2.0张/秒，3.5MB/秒　剩余：约2分"},
      {0.5, 2048, 7300, L"速度：0.5张/秒，2KB/秒　剩余：约4小时3分"},
      {0, 0, 50, L"速度：0.0张/秒，0B/秒　剩余：—"},  // a stalled queue
      {3, 4096, 0, L"速度：3.0张/秒，4KB/秒　剩余：—"},
  };
  for (const Case& c : cases) EXPECT_EQ(QueueSpeedText(QueueSpeed::Rate{c.pictures, c.bytes}, c.left), c.text);
  EXPECT_EQ(QueueSpeedText(std::nullopt, 50), L"速度：—　剩余：—");
}

TEST_F(QueueWindowTest, AThousandSetsLoadScrollAndKeepTheirSelection) {
  for (uint64_t id = 1; id <= 1000; ++id) {
    queue_.snapshot.rows.push_back(Row(id, L"套图" + std::to_wstring(id), 10, 0, 0, 0, State::kWaiting));
  }
  Open();
  ASSERT_EQ(ListView_GetItemCount(list_), 1000);
  ListView_EnsureVisible(list_, 999, FALSE);
  PumpMessages();
  EXPECT_GT(ListView_GetTopIndex(list_), 900);
  Select(999);
  EXPECT_EQ(Cells(999), (std::vector<std::wstring>{L"1000", L"套图1000", L"0/10", L"0", L"0", L"等待"}));

  queue_.snapshot.rows.erase(queue_.snapshot.rows.begin());
  // The first row is already gone, so index 500 is now set 502, shown with number 501.
  queue_.snapshot.rows[500].saved = 4;
  queue_.snapshot.rows[500].state = State::kSaving;
  queue_.Change();
  Refresh();
  EXPECT_EQ(ListView_GetItemCount(list_), 999);
  // The selected set 1000 was in row 999 and moved up one when the first row went.
  EXPECT_EQ(Selected(), 998);
  EXPECT_EQ(Cells(998)[1], L"套图1000");
  EXPECT_EQ(Cells(500), (std::vector<std::wstring>{L"501", L"套图502", L"4/10", L"0", L"0", L"下载中"}));
  EXPECT_GT(ListView_GetTopIndex(list_), 900);  // the refresh did not scroll

  // Typing a number finds its row (not row 0 for anything typed).
  LVFINDINFOW find{};
  find.flags = LVFI_STRING | LVFI_PARTIAL;
  find.psz = L"50";
  // The search starts before row 0 and matches the beginning of the number, so "50" finds row 49
  // before it would come to "500".
  EXPECT_EQ(ListView_FindItem(list_, -1, &find), 49);
  find.psz = L"x";
  EXPECT_EQ(ListView_FindItem(list_, -1, &find), -1);
}

TEST_F(QueueWindowTest, ClosingHidesTheWindowAndItsOwnerOrItsObjectEndsIt) {
  Open();
  const HWND window = window_->Window();
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(window_->IsOpen());
  // Closing only hides the window. Its handle stays good, and Show() brings the same one back.
  EXPECT_TRUE(IsWindow(window));
  // Hidden, it takes no snapshots.
  const int taken = queue_.snapshotsTaken;
  window_->Refresh();
  EXPECT_EQ(queue_.snapshotsTaken, taken);

  window_->Show();
  EXPECT_TRUE(window_->IsOpen());
  EXPECT_EQ(window_->Window(), window);
  // Escape goes to the list, as it would when the list has the focus, and must still close the
  // window around it.
  SendMessageW(list_, WM_KEYDOWN, VK_ESCAPE, 0);
  PumpMessages();
  EXPECT_FALSE(window_->IsOpen());
  window_->Show();
  window_->Close();
  EXPECT_FALSE(window_->IsOpen());

  window_.reset();
  EXPECT_FALSE(IsWindow(window));

  // The owner going first takes the window with it; the object's end is then harmless.
  Open();
  const HWND second = window_->Window();
  // `owner_` is emptied before the window is destroyed, so TearDown() does not destroy it a second
  // time.
  DestroyWindow(std::exchange(owner_, nullptr));
  EXPECT_FALSE(IsWindow(second));
  // The object has to notice that its window was destroyed from outside, so that Refresh() and its
  // own end do not use a dead handle.
  EXPECT_EQ(window_->Window(), nullptr);
  EXPECT_FALSE(window_->IsOpen());
  window_->Refresh();
  window_.reset();
}

}  // namespace
}  // namespace pictavo
