// The queue window's "暂停", "继续" and "重试失败的图片" under an impatient user, through the
// main window against a loopback server: what the end of the queue tells, what a pause
// holds back, and the names a set taken on again after a restart gives its pictures.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>

#include "app/download/downloads.h"
#include "app/main/queue_controller.h"
#include "app/main/queue_window.h"
#include "app/pages/page_menu_commands.h"
#include "base/gbk_wide.h"
#include "tests/app/main/queue_fixture.h"

namespace pictavo::testing {
namespace {

const std::string kBase = kCategoryBase;

class QueuePauseHuntTest : public QueueTest {
 protected:
  HWND QueueWindowHandle() {
    window->Queue().ShowWindow();
    return window->Queue().Window().Window();
  }
  void PressPauseResume() { Click(GetDlgItem(QueueWindowHandle(), kQueuePauseResumeCommand)); }
  // A row command on row `row`, as its menu item chosen with the row selected.
  void RowCommand(int row, UINT command) {
    const HWND queueWindow = QueueWindowHandle();
    const HWND list = GetDlgItem(queueWindow, kQueueListId);
    ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(queueWindow, WM_COMMAND, command, 0);
  }
  QueueSnapshot Snapshot() { return window->DownloadsOf().Snapshot(); }
  // "开始下载" on a set open on `page` whose page the server serves at `target`.
  void StartSetAt(CategoryPage& page, const std::wstring& title, const std::string& target,
                  const std::vector<std::string>& addresses) {
    RouteSetPage(target, addresses);
    StartSet(page, title, addresses, server.Url(target));
  }
  // The folders the program folder holds, sorted.
  std::vector<std::wstring> Folders() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((programDirectory.Path() + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
  }
  bool QueueIdle() { return !window->DownloadsOf().BatchRunning() && !transfer->Busy(); }
};

// One set: its first picture is gone (404), its second arrives slowly. "暂停" while the
// second arrives, then "继续": the set ends failed, and the queue's end must not say all
// went well.
TEST_F(QueuePauseHuntTest, AFailureBeforeAPauseIsToldAtTheEndAfterContinue) {
  server.Route("/gone.jpg", Reply::Status(404));
  server.Route("/slow.jpg", Reply::File(pictures[1]).Throttle(8000));
  CategoryPage& page = Page(1);
  StartSet(page, L"停前失败", {server.Url("/gone.jpg"), server.Url("/slow.jpg"), Address(3)});
  ASSERT_TRUE(PumpUntil([&] {
    const QueueSnapshot s = Snapshot();
    return s.rows.size() == 1 && s.rows[0].failed == 1 && SizeOf(SavedFile(Folder(L"停前失败"), 2) + L".part") > 0;
  }));
  PressPauseResume();
  ASSERT_TRUE(PumpUntil([&] { return QueueIdle() && Snapshot().rows[0].state == QueueSetState::kPaused; }));
  server.Route("/slow.jpg", Reply::File(pictures[1]));
  PressPauseResume();  // 继续
  ASSERT_TRUE(PumpUntil([&] { return QueueIdle() && QueueSetFinished(Snapshot().rows[0].state); }));
  PumpFor(std::chrono::milliseconds(300));

  const QueueSnapshot end = Snapshot();
  EXPECT_EQ(end.rows[0].state, QueueSetState::kFailed);
  EXPECT_EQ(end.rows[0].failed, 1);
  EXPECT_EQ(end.rows[0].saved, 2);
  // The row says one picture failed; so must the end of the queue.
  EXPECT_NE(GbkToWide(StatusText()).find(L"1张下载失败"), std::wstring::npos) << Names({GbkToWide(StatusText())});
}

// Two sets, the first with a picture that is gone: once it has failed and the second set
// is on its way, the picture comes back and "重试失败的图片" asks for it again within the
// same run. The end counts two sets, every picture saved and none failed.
TEST_F(QueuePauseHuntTest, ARetryWithinTheRunningQueueCountsEachSetAndPictureOnce) {
  server.Route("/gone.jpg", Reply::Status(404));
  server.Route("/slow.jpg", Reply::File(pictures[1]).Throttle(8000));
  RouteSetPage("/s/a.html", {server.Url("/gone.jpg"), Address(1)});
  RouteSetPage("/s/b.html", {server.Url("/slow.jpg"), Address(3)});
  CategoryPage& page = Page(1);
  ListSets(page, {{L"重试甲", server.Url("/s/a.html")}, {L"重试乙", server.Url("/s/b.html")}});
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  ASSERT_TRUE(PumpUntil([&] {
    const QueueSnapshot s = Snapshot();
    return s.rows.size() == 2 && s.rows[0].state == QueueSetState::kFailed && s.rows[1].state == QueueSetState::kSaving;
  }));
  server.Route("/gone.jpg", Reply::File(pictures[4]));
  RowCommand(0, kQueueRetryFailedCommand);
  ASSERT_TRUE(PumpUntil([&] { return QueueIdle() && QueueSetFinished(Snapshot().rows[0].state); }));
  PumpFor(std::chrono::milliseconds(300));

  const QueueSnapshot end = Snapshot();
  ASSERT_EQ(end.rows.size(), 2u);
  EXPECT_EQ(end.rows[0].state, QueueSetState::kDone);
  EXPECT_EQ(end.rows[0].failed, 0);
  EXPECT_EQ(end.rows[1].state, QueueSetState::kDone);
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：下载已完成！共2套，已下载4张") << StatusText();
}

// "下载本分类全部套图", then "暂停" while the first page's set saves: the pages listed after
// the pause must wait with it, not start a queue of their own a second later.
TEST_F(QueuePauseHuntTest, APauseHoldsTheSetsACategoryAddsAfterIt) {
  StopProgram();
  StartProgram([&](MainWindowSetup& setup) {
    setup.origin = server.Url("");
    setup.categoryPageSpacing = std::chrono::milliseconds(300);
  });
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(8000));
  RouteSetPage("/s/1.html", {server.Url("/slow.jpg"), Address(2)});
  RouteSetPage("/s/2.html", {Address(3)});
  RouteSetPage("/s/3.html", {Address(4)});
  RouteListPage(kBase, {{L"分一", 1}});
  RouteListPage(kBase + "list_2.html", {{L"分二", 2}});
  RouteListPage(kBase + "list_3.html", {{L"分三", 3}});
  RouteListPage(kBase + "list_4.html", {});
  CategoryPage& page = Page(1);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadCategoryCommand, 0);
  ASSERT_TRUE(PumpUntil([&] { return SizeOf(SavedFile(Folder(L"分一"), 1) + L".part") > 0; }));
  PressPauseResume();
  ASSERT_TRUE(PumpUntil([&] { return !Snapshot().running; }));
  // The walk lists its remaining pages meanwhile.
  ASSERT_TRUE(PumpUntil([&] { return !window->CategoryDownloadOf().Walking(); }, std::chrono::seconds(10)));
  PumpFor(std::chrono::milliseconds(1500));

  const QueueSnapshot held = Snapshot();
  EXPECT_FALSE(held.running);
  for (const QueueRow& row : held.rows) {
    EXPECT_EQ(row.state, QueueSetState::kPaused) << GbkToWide(row.title).size() << " " << row.title;
  }
  EXPECT_TRUE(server.RequestsFor("/s/2.html").empty());
  EXPECT_TRUE(server.RequestsFor("/p/3.jpg").empty());
  EXPECT_FALSE(FileExists(Folder(L"分二")));
}

// A set started with "开始下载" after another, one picture at a time, numbers its pictures
// on from the first set's (3, 4, 5, 6). "暂停" after its first picture, "退出", start
// again, "继续": the rest keep that numbering, with no picture under another's number.
TEST_F(QueuePauseHuntTest, ASetKeptAcrossARestartKeepsItsPicturesNumbers) {
  CategoryPage& page = Page(1);
  StartSetAt(page, L"先存", "/s/1.html", {Address(1), Address(2)});
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！"));
  server.Route("/slow.jpg", Reply::File(pictures[6]).Throttle(8000));
  StartSetAt(page, L"后存", "/s/2.html", {Address(3), server.Url("/slow.jpg"), Address(5), Address(6)});
  ASSERT_TRUE(PumpUntil([&] { return SizeOf(SavedFile(Folder(L"后存"), 4) + L".part") > 0; }));
  ASSERT_TRUE(FileExists(SavedFile(Folder(L"后存"), 3)));
  PressPauseResume();
  ASSERT_TRUE(PumpUntil([&] { return QueueIdle(); }));
  ExitProgram();

  server.Route("/slow.jpg", Reply::File(pictures[6]));
  StartProgram();
  ASSERT_EQ(Snapshot().rows.size(), 1u);
  EXPECT_EQ(Snapshot().rows[0].state, QueueSetState::kPaused);
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：上次还有1套未下载完，点‘继续’接着下载");
  PressPauseResume();  // 继续
  ASSERT_TRUE(PumpUntil([&] { return QueueIdle() && QueueSetFinished(Snapshot().rows[0].state); }));
  PumpFor(std::chrono::milliseconds(300));

  const std::vector<std::wstring> files = FilesIn(Folder(L"后存"));
  EXPECT_EQ(Folders(), (std::vector<std::wstring>{L"先存", L"后存"})) << Names(Folders());
  std::wstring held;
  for (const std::wstring& name : files) {
    const std::string bytes = ReadFileBytes(Folder(L"后存") + L"\\" + name);
    const auto picture = std::find(pictures.begin(), pictures.end(), bytes);
    held +=
        name + L" = " + (picture == pictures.end() ? L"?" : std::to_wstring(picture - pictures.begin() + 1)) + L"; ";
  }
  EXPECT_EQ(files.size(), 4u) << Names({held}) << StatusText();
  const int sources[] = {3, 7, 5, 6};  // /slow.jpg serves picture 7's bytes
  for (int n = 3; n <= 6; ++n) {
    EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(L"后存"), n)) == pictures[static_cast<size_t>(sources[n - 3] - 1)])
        << n << " " << Names({held});
  }
}

// A set whose page could not be had ends "失败" with no picture failed; "重试失败的图片"
// asks for its page again (the queue takes it), so its row menu must offer it.
TEST_F(QueuePauseHuntTest, ASetWhosePageFailedCanBeRetriedFromItsRow) {
  server.Route("/s/a.html", Reply::Status(404));
  CategoryPage& page = Page(1);
  ListSets(page, {{L"页败", server.Url("/s/a.html")}});
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  ASSERT_TRUE(PumpUntil(
      [&] { return QueueIdle() && Snapshot().rows.size() == 1 && QueueSetFinished(Snapshot().rows[0].state); }));
  ASSERT_EQ(Snapshot().rows[0].state, QueueSetState::kFailed);
  EXPECT_EQ(Snapshot().rows[0].failed, 0);
  QueueWindowHandle();
  window->Queue().Window().Refresh();
  const HMENU menu = window->Queue().Window().RowMenu(0);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuState(menu, kQueueRetryFailedCommand, MF_BYCOMMAND) & MF_GRAYED, 0u);

  RouteSetPage("/s/a.html", {Address(1)});
  RowCommand(0, kQueueRetryFailedCommand);
  ASSERT_TRUE(PumpUntil([&] { return QueueIdle() && QueueSetFinished(Snapshot().rows[0].state); }));
  EXPECT_EQ(Snapshot().rows[0].state, QueueSetState::kDone);
  EXPECT_EQ(FilesIn(Folder(L"页败")).size(), 1u);
}

}  // namespace
}  // namespace pictavo::testing
