// The download queue as its window sees it, without the window: its rows and counts,
// pause and continue, a set removed, moved or asked for again, and the sets kept beside
// the program for the next start, against a loopback server.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <map>

#include "app/download/downloads.h"
#include "app/download/kept_queue.h"
#include "app/download/kept_queue_file.h"
#include "app/download/queue_keeper.h"
#include "app/download/queue_rows.h"
#include "app/main/main_menu.h"
#include "app/pages/page_menu_commands.h"
#include "base/gbk_wide.h"
#include "base/utf8_wide.h"
#include "frame/comet_frame.h"
#include "tests/app/main/queue_fixture.h"

namespace pictavo::testing {
namespace {

using State = QueueSetState;

class QueueModelTest : public QueueTest {
 protected:
  Downloads& Queue() { return window->DownloadsOf(); }

  // The row of the set with this title; fails the test when there is none.
  QueueRow Row(const std::wstring& title) {
    for (const QueueRow& row : Queue().Snapshot().rows) {
      if (GbkToWide(row.title) == title) return row;
    }
    ADD_FAILURE() << "no row " << WideToGbk(title);
    return {};
  }
  std::vector<std::wstring> Titles() {
    std::vector<std::wstring> titles;
    for (const QueueRow& row : Queue().Snapshot().rows) titles.push_back(GbkToWide(row.title));
    return titles;
  }
  // Every set of the page into the queue, as "下载本页全部套图" does.
  void QueuePage(CategoryPage& page, const std::vector<std::pair<std::wstring, std::string>>& sets) {
    ListSets(page, sets);
    SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  }
  // The queue has ended with this status (from the queue's commands: no button to watch),
  // and the pictures it cut have let go.
  ::testing::AssertionResult WaitForQueueEnd(const std::wstring& status,
                                             std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (PumpUntil([&] { return !Queue().BatchRunning() && GbkToWide(StatusText()) == status; }, limit)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "status \"" << StatusText() << "\", running " << Queue().BatchRunning();
  }
  // The folder holds exactly the set's pictures at these places, byte for byte (the
  // fixture's picture i at place i unless told), and nothing else.
  void ExpectFolderHolds(const std::wstring& title, const std::vector<std::pair<int, std::string>>& saved) {
    std::vector<std::wstring> expected;
    for (const auto& [place, bytes] : saved) {
      const std::wstring file = SavedFile(Folder(title), place);
      EXPECT_TRUE(ReadFileBytes(file) == bytes) << WideToGbk(title) << " " << place;
      expected.push_back(file.substr(Folder(title).size() + 1));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(Folder(title)), expected) << Names(FilesIn(Folder(title)));
  }
  void SetStatusText(const std::wstring& text) { TheCometFrame().SetStatusText(window->Window(), WideToGbk(text)); }
  std::wstring KeptFile() const { return programDirectory.Path() + L"\\" + kKeptQueueFileName; }
};

// The set folders are made with "/" before their names, as the program always made them.
std::wstring Backslashed(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// How far along a set is; a set never goes back while one run saves it.
int Rank(State state) {
  switch (state) {
    case State::kWaiting:
      return 0;
    case State::kFetchingPage:
      return 1;
    case State::kSaving:
      return 2;
    default:
      return 3;
  }
}

TEST_F(QueueModelTest, RowsFollowEachSetFromWaitingToItsEndWithItsCounts) {
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(8000));
  // The slow picture listed twice: saved once, then skipped as saved.
  RouteSetPage("/s/a.html", {server.Url("/slow.jpg"), Address(2), server.Url("/slow.jpg")});
  server.Route("/s/gone.html", Reply::Status(404));
  RouteSetPage("/s/c.html", {Address(3), server.Url("/nope.jpg")});  // the second answers 404
  CategoryPage& page = Page(1);
  QueuePage(
      page,
      {{L"行甲", server.Url("/s/a.html")}, {L"行乙", server.Url("/s/gone.html")}, {L"行丙", server.Url("/s/c.html")}});

  const QueueSnapshot first = Queue().Snapshot();
  ASSERT_EQ(first.rows.size(), 3u);
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"行甲", L"行乙", L"行丙"}));
  EXPECT_EQ(first.rows[1].state, State::kWaiting);
  EXPECT_EQ(first.rows[2].state, State::kWaiting);
  EXPECT_EQ(first.rows[2].total, -1);
  EXPECT_EQ(first.rows[0].address, server.Url("/s/a.html"));
  EXPECT_TRUE(first.running);

  std::map<uint64_t, std::vector<State>> seen;
  const std::wstring end = L"提示：下载已完成！共3套，已下载3张，1张下载失败，1套获取失败，跳过1张";
  ASSERT_TRUE(PumpUntil([&] {
    for (const QueueRow& row : Queue().Snapshot().rows) {
      std::vector<State>& states = seen[row.id];
      if (states.empty() || states.back() != row.state) states.push_back(row.state);
    }
    return !Queue().BatchRunning() && GbkToWide(StatusText()) == end;
  })) << StatusText();
  for (const auto& [id, states] : seen) {
    for (size_t i = 1; i < states.size(); ++i) {
      EXPECT_LT(Rank(states[i - 1]), Rank(states[i])) << "row " << id << " went back at " << i;
    }
  }
  const std::vector<State>& slowSet = seen[first.rows[0].id];  // its slow picture was seen on its way
  EXPECT_NE(std::find(slowSet.begin(), slowSet.end(), State::kSaving), slowSet.end());
  EXPECT_EQ(seen[first.rows[1].id].front(), State::kWaiting);
  EXPECT_EQ(seen[first.rows[2].id].front(), State::kWaiting);

  const struct {
    const wchar_t* title;
    State state;
    int total, saved, skipped, failed;
    bool folder;
  } rows[] = {
      {L"行甲", State::kDone, 3, 2, 1, 0, true},
      {L"行乙", State::kFailed, -1, 0, 0, 0, false},  // its page could not be had
      {L"行丙", State::kFailed, 2, 1, 0, 1, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(WideToGbk(r.title));
    const QueueRow row = Row(r.title);
    EXPECT_EQ(row.state, r.state);
    EXPECT_EQ(row.total, r.total);
    EXPECT_EQ(row.saved, r.saved);
    EXPECT_EQ(row.skipped, r.skipped);
    EXPECT_EQ(row.failed, r.failed);
    EXPECT_EQ(Backslashed(row.folder), r.folder ? Folder(r.title) : std::wstring());
    EXPECT_EQ(Backslashed(row.firstFile), r.folder ? SavedFile(Folder(r.title), 1) : std::wstring());
  }
  const QueueSnapshot last = Queue().Snapshot();
  EXPECT_FALSE(last.running);
  EXPECT_FALSE(last.resumable);
  EXPECT_EQ(last.counts.sets, 3);
  EXPECT_EQ(last.counts.saved, 3);
  EXPECT_EQ(last.counts.skipped, 1);
  EXPECT_EQ(last.counts.failed, 1);
  EXPECT_EQ(last.counts.failedSets, 1);
  EXPECT_EQ(last.picturesEnded, 5);
  EXPECT_EQ(last.bytesSaved, static_cast<int64_t>(pictures[0].size() + pictures[1].size() + pictures[2].size()));
  EXPECT_GT(last.version, first.version);
  ExpectFolderHolds(L"行甲", {{1, pictures[0]}, {2, pictures[1]}});
  ExpectFolderHolds(L"行丙", {{1, pictures[2]}});

  // "清除已完成" takes the done sets only; the failed ones stay to be retried.
  Queue().ClearFinished();
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"行乙", L"行丙"}));
}

// A pause with a slow picture in flight keeps its part; "继续" goes on from it and asks
// for nothing that was saved, one picture at a time or two.
TEST_F(QueueModelTest, APauseKeepsTheCutPictureAsAPartAndContinueGoesOnFromIt) {
  const struct {
    UINT parallel;
    const char* prefix;
    const wchar_t* first;
    const wchar_t* next;
  } cases[] = {{kParallel1Command, "/one/", L"停一甲", L"停一乙"}, {kParallel2Command, "/two/", L"停二甲", L"停二乙"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    window->RunCommand(c.parallel);
    const std::string at = c.prefix;
    server.Route(at + "slow.jpg", Reply::File(pictures[0]).Throttle(5000));
    server.Route(at + "2.jpg", Reply::File(pictures[1]));
    server.Route(at + "3.jpg", Reply::File(pictures[2]));
    RouteSetPage(at + "a.html", {server.Url(at + "slow.jpg"), server.Url(at + "2.jpg")});
    RouteSetPage(at + "b.html", {server.Url(at + "3.jpg")});
    CategoryPage& page = Page(2);
    QueuePage(page, {{c.first, server.Url(at + "a.html")}, {c.next, server.Url(at + "b.html")}});
    const std::wstring part = SavedFile(Folder(c.first), 1) + L".part";
    // Enough of it that continuing is more than starting again.
    ASSERT_TRUE(PumpUntil([&] { return SizeOf(part) >= 6000; }));

    Queue().PauseQueue();
    EXPECT_EQ(Row(c.first).state, State::kPaused);
    const State next = Row(c.next).state;
    // Two at once may have saved the next set meanwhile; one at a time has not begun it.
    EXPECT_TRUE(next == State::kPaused || (c.parallel == kParallel2Command && next == State::kDone));
    EXPECT_TRUE(Queue().Snapshot().resumable);
    EXPECT_FALSE(Queue().Snapshot().running);
    EXPECT_EQ(WindowText(page.DownloadButton()), L"开始下载");
    ASSERT_TRUE(PumpUntil([&] { return server.RequestsAnswering() == 0 && !transfer->Busy(); }));
    const size_t asked = server.Requests().size();
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(server.Requests().size(), asked) << "something went on after the pause";
    const int64_t kept = SizeOf(part);
    EXPECT_GE(kept, 6000);
    EXPECT_LT(kept, static_cast<int64_t>(pictures[0].size()));
    EXPECT_FALSE(FileExists(SavedFile(Folder(c.first), 1)));
    EXPECT_EQ(Row(c.first).failed, 0) << "a cut picture is no failure of its set";
    EXPECT_EQ(Row(c.first).state, State::kPaused);

    server.Route(at + "slow.jpg", Reply::File(pictures[0]));
    Queue().ContinueQueue();
    ASSERT_TRUE(PumpUntil([&] {
      return !Queue().BatchRunning() && GbkToWide(StatusText()).rfind(L"提示：下载已完成！", 0) == 0;
    })) << StatusText();
    EXPECT_EQ(GbkToWide(StatusText()).find(L"失败"), std::wstring::npos) << StatusText();
    EXPECT_EQ(Row(c.first).state, State::kDone);
    EXPECT_EQ(Row(c.first).saved, 2);
    EXPECT_EQ(Row(c.next).state, State::kDone);
    ExpectFolderHolds(c.first, {{1, pictures[0]}, {2, pictures[1]}});
    ExpectFolderHolds(c.next, {{1, pictures[2]}});
    const auto slow = server.RequestsFor(at + "slow.jpg");
    ASSERT_EQ(slow.size(), 2u);
    ASSERT_TRUE(slow[1].rangeStart) << "the part was thrown away";
    EXPECT_GT(*slow[1].rangeStart, 0);
    EXPECT_LE(*slow[1].rangeStart, kept);
    EXPECT_EQ(server.RequestsFor(at + "2.jpg").size(), 1u);
    EXPECT_EQ(server.RequestsFor(at + "3.jpg").size(), 1u);
    EXPECT_EQ(server.RequestsFor(at + "a.html").size(), 1u);
    EXPECT_EQ(server.RequestsFor(at + "b.html").size(), 1u);
  }
}

// A waiting set removed is never fetched and the run counts one set fewer; a waiting set
// moved up is saved before those it passed. The set being saved cannot be removed, and
// moving its row changes nothing it does.
TEST_F(QueueModelTest, RemoveAndMoveChangeOnlyTheWaitingSets) {
  server.Route("/m/slow.jpg", Reply::File(pictures[0]).Throttle(5000));
  RouteSetPage("/m/a.html", {server.Url("/m/slow.jpg"), Address(2)});
  RouteSetPage("/m/b.html", {Address(3)});
  RouteSetPage("/m/c.html", {Address(4)});
  RouteSetPage("/m/d.html", {Address(5)});
  CategoryPage& page = Page(3);
  QueuePage(page, {{L"移甲", server.Url("/m/a.html")},
                   {L"移乙", server.Url("/m/b.html")},
                   {L"移丙", server.Url("/m/c.html")},
                   {L"移丁", server.Url("/m/d.html")}});
  ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("/m/slow.jpg").empty(); }));
  const uint64_t saving = Row(L"移甲").id;
  ASSERT_EQ(Row(L"移甲").state, State::kSaving);

  EXPECT_FALSE(Queue().RemoveSet(saving));
  EXPECT_TRUE(Queue().RemoveSet(Row(L"移丙").id));
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"移甲", L"移乙", L"移丁"}));
  EXPECT_TRUE(Queue().MoveSet(Row(L"移丁").id, -1));
  EXPECT_TRUE(Queue().MoveSet(saving, 2));
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"移丁", L"移乙", L"移甲"}));
  EXPECT_EQ(Row(L"移甲").state, State::kSaving);

  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！共3套，已下载4张"));
  std::vector<std::string> setPages;
  for (const RecordedRequest& request : server.Requests()) {
    if (request.target.size() > 5 && request.target.compare(request.target.size() - 5, 5, ".html") == 0) {
      setPages.push_back(request.target);
    }
  }
  EXPECT_EQ(setPages, (std::vector<std::string>{"/m/a.html", "/m/d.html", "/m/b.html"}));
  EXPECT_TRUE(server.RequestsFor("/p/4.jpg").empty());
  EXPECT_FALSE(FileExists(Folder(L"移丙")));
  const auto slow = server.RequestsFor("/m/slow.jpg");
  ASSERT_EQ(slow.size(), 1u);  // not cut and started again by the move
  EXPECT_FALSE(slow[0].rangeStart);
  ExpectFolderHolds(L"移甲", {{1, pictures[0]}, {2, pictures[1]}});
  ExpectFolderHolds(L"移乙", {{1, pictures[2]}});
  ExpectFolderHolds(L"移丁", {{1, pictures[4]}});
  for (const std::wstring& title : Titles()) EXPECT_EQ(Row(title).state, State::kDone) << WideToGbk(title);
}

// A picture the host answered "404": asked for again while the host still fails it, the
// set fails again with nothing saved twice; once it is served, only it is asked for.
TEST_F(QueueModelTest, RetryFailedAsksOnlyForTheFailedPictureAgain) {
  server.Route("/t/flaky.jpg", Reply::Status(404));
  RouteSetPage("/t/a.html", {Address(1), server.Url("/t/flaky.jpg"), Address(3)});
  CategoryPage& page = Page(4);
  ListSets(page, {{L"重试", server.Url("/t/a.html")}});
  ListView_SetItemState(page.SetList(), 0, LVIS_SELECTED, LVIS_SELECTED);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadSetCommand, 0);
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！1张下载失败"));
  const uint64_t id = Row(L"重试").id;
  EXPECT_EQ(Row(L"重试").state, State::kFailed);
  EXPECT_EQ(Row(L"重试").failed, 1);

  const struct {
    const char* name;
    bool served;
    State state;
    int saved, failed;
    size_t flakyAsked;
    const wchar_t* status;
  } steps[] = {
      {"the host still fails it", false, State::kFailed, 2, 1, 2, L"提示：下载已完成！1张下载失败"},
      {"the host serves it", true, State::kDone, 3, 0, 3, L"提示：下载已完成！"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.served) server.Route("/t/flaky.jpg", Reply::File(pictures[1]));
    ASSERT_TRUE(Queue().RetryFailed(id));
    ASSERT_TRUE(PumpUntil([&] {
      return server.RequestsFor("/t/flaky.jpg").size() == s.flakyAsked && !Queue().BatchRunning() &&
             QueueSetFinished(Row(L"重试").state);
    }));
    EXPECT_TRUE(WaitForQueueEnd(s.status));
    const QueueRow row = Row(L"重试");
    EXPECT_EQ(row.id, id);
    EXPECT_EQ(row.state, s.state);
    EXPECT_EQ(row.saved, s.saved);
    EXPECT_EQ(row.failed, s.failed);
    EXPECT_EQ(server.RequestsFor("/p/1.jpg").size(), 1u);
    EXPECT_EQ(server.RequestsFor("/p/3.jpg").size(), 1u);
    EXPECT_EQ(server.RequestsFor("/t/a.html").size(), 1u);
  }
  ExpectFolderHolds(L"重试", {{1, pictures[0]}, {2, pictures[1]}, {3, pictures[2]}});
  EXPECT_FALSE(Queue().RetryFailed(id));  // nothing failed is left
}

// "退出" half-way through a page of three sets: the three are kept beside the program, the
// next start shows them paused and says so, and "继续" saves each picture once.
TEST_F(QueueModelTest, UnfinishedSetsAreKeptOverLeavingAndContinuedAtTheNextStart) {
  // It sends its first bytes, then nothing: leaving, not its end, is what stops it.
  server.Route("/k/slow.jpg", Reply::File(pictures[0]).HoldAfter(6000));
  RouteSetPage("/k/a.html", {server.Url("/k/slow.jpg"), Address(2)});
  RouteSetPage("/k/b.html", {Address(3), Address(4)});
  RouteSetPage("/k/c.html", {Address(5)});
  QueuePage(
      Page(5),
      {{L"留甲", server.Url("/k/a.html")}, {L"留乙", server.Url("/k/b.html")}, {L"留丙", server.Url("/k/c.html")}});
  const std::wstring part = SavedFile(Folder(L"留甲"), 1) + L".part";
  ASSERT_TRUE(PumpUntil([&] { return SizeOf(part) >= 6000; }));
  ExitProgram();

  const KeptQueue kept = DecodeKeptQueue(ReadFileBytes(KeptFile()));
  EXPECT_EQ(kept.problem, KeptQueueProblem::kNone);
  ASSERT_EQ(kept.sets.size(), 3u);
  const wchar_t* const titles[] = {L"留甲", L"留乙", L"留丙"};
  const char* const pages[] = {"/k/a.html", "/k/b.html", "/k/c.html"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(kept.sets[i].title, WideToUtf8(titles[i])) << i;
    EXPECT_EQ(kept.sets[i].address, server.Url(pages[i])) << i;
  }
  EXPECT_EQ(kept.sets[0].folder, WideToUtf8(L"留甲"));
  EXPECT_EQ(kept.sets[1].folder, "");  // not made yet

  StartProgram();
  EXPECT_EQ(Queue().KeptQueueText(), L"提示：上次还有3套未下载完，点‘继续’接着下载");
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"留甲", L"留乙", L"留丙"}));
  for (const std::wstring& title : Titles()) EXPECT_EQ(Row(title).state, State::kPaused) << WideToGbk(title);
  EXPECT_TRUE(Queue().Snapshot().resumable);
  const size_t asked = server.Requests().size();
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(server.Requests().size(), asked) << "a kept queue waits for \"继续\"";

  server.Route("/k/slow.jpg", Reply::File(pictures[0]));
  Queue().ContinueQueue();
  ASSERT_TRUE(WaitForQueueEnd(L"提示：下载已完成！共3套，已下载5张"));
  ExpectFolderHolds(L"留甲", {{1, pictures[0]}, {2, pictures[1]}});
  ExpectFolderHolds(L"留乙", {{1, pictures[2]}, {2, pictures[3]}});
  ExpectFolderHolds(L"留丙", {{1, pictures[4]}});
  const auto slow = server.RequestsFor("/k/slow.jpg");
  ASSERT_EQ(slow.size(), 2u);
  EXPECT_TRUE(slow[1].rangeStart) << "the part was thrown away";
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(server.RequestsFor("/p/" + std::to_string(i) + ".jpg").size(), 1u) << i;
  EXPECT_EQ(server.RequestsFor("/k/b.html").size(), 1u);
  EXPECT_EQ(server.RequestsFor("/k/c.html").size(), 1u);
  for (const std::wstring& title : Titles()) EXPECT_EQ(Row(title).state, State::kDone) << WideToGbk(title);

  // Nothing is left to keep, and the start after says nothing.
  StopProgram();
  EXPECT_TRUE(DecodeKeptQueue(ReadFileBytes(KeptFile())).sets.empty()) << ReadFileBytes(KeptFile());
  StartProgram();
  EXPECT_EQ(Queue().KeptQueueText(), L"");
  EXPECT_TRUE(Queue().Snapshot().rows.empty());
}

// A kept queue that is cut, of another version, or not a file at all: the program starts,
// says what it found, and its queue saves sets as ever.
TEST_F(QueueModelTest, AKeptQueueThatCannotBeReadIsToldAndTheQueueWorks) {
  KeptSet torn;
  torn.title = WideToUtf8(L"坏甲");
  torn.address = server.Url("/bad/a.html");
  std::string tornText = EncodeKeptQueue({torn});
  tornText.erase(tornText.rfind("end\t"));  // cut before its end line
  const std::string otherVersion = "pictavo download queue 2\nwaiting\t0\t0\t0\t0\thttp://x/\t\tx\nend\t1\n";
  const struct {
    const char* name;
    std::string text;  // empty: a folder where the file goes
    std::wstring told;
    size_t rows;
    bool replaced;  // the queue is kept again after
  } cases[] = {
      {"torn", tornText, L"提示：上次保存的下载队列不完整，只读出了1套", 1, true},
      {"another version", otherVersion, L"提示：下载队列文件来自其他版本，本次不读取也不保存队列", 0, false},
      {"a folder", "", L"提示：无法读取下载队列文件，本次不保存队列", 0, false},
  };
  RouteSetPage("/bad/a.html", {Address(1)});
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StopProgram();
    if (c.text.empty()) {
      ASSERT_TRUE(CreateDirectoryW(KeptFile().c_str(), nullptr));
    } else {
      WriteFileBytes(KeptFile(), c.text);
    }
    StartProgram();
    EXPECT_EQ(Queue().KeptQueueText(), c.told);
    ASSERT_EQ(Queue().Snapshot().rows.size(), c.rows);
    if (c.rows > 0) {
      EXPECT_EQ(Row(L"坏甲").state, State::kPaused);
      Queue().ContinueQueue();
      ASSERT_TRUE(WaitForQueueEnd(L"提示：下载已完成！"));
      EXPECT_EQ(Row(L"坏甲").state, State::kDone);
      ExpectFolderHolds(L"坏甲", {{1, pictures[0]}});
    }
    // A set queued afresh is saved, and nothing about keeping the queue is said meanwhile
    // or after its end: the problem was told where the queue is seen.
    const std::string name = "/bad/" + std::to_string(++run);
    server.Route(name + ".jpg", Reply::File(pictures[static_cast<size_t>(run)]).Throttle(8000));
    RouteSetPage(name + ".html", {server.Url(name + ".jpg")});
    const std::wstring title = std::wstring(L"坏") + L"一二三"[run - 1];
    ListSets(Page(6), {{title, server.Url(name + ".html")}});
    ListView_SetItemState(Page(6).SetList(), 0, LVIS_SELECTED, LVIS_SELECTED);
    SetStatusText(L"提示：开始");
    SendMessageW(Page(6).Window(), WM_COMMAND, kDownloadSetCommand, 0);
    bool blank = false;
    ASSERT_TRUE(PumpUntil([&] {
      blank = blank || StatusText().empty();
      return !Queue().BatchRunning() && GbkToWide(StatusText()) == L"提示：下载已完成！";
    })) << StatusText();
    EXPECT_FALSE(blank) << "the status line was emptied";
    PumpFor(kKeepSpacing * 2);
    EXPECT_EQ(GbkToWide(StatusText()), L"提示：下载已完成！");
    ExpectFolderHolds(title, {{1, pictures[static_cast<size_t>(run)]}});
    StopProgram();
    if (c.replaced) {
      const KeptQueue now = DecodeKeptQueue(ReadFileBytes(KeptFile()));
      EXPECT_EQ(now.problem, KeptQueueProblem::kNone);
      EXPECT_TRUE(now.sets.empty());
    } else if (c.text.empty()) {
      EXPECT_TRUE(GetFileAttributesW(KeptFile().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
      RemoveDirectoryW(KeptFile().c_str());
    } else {
      EXPECT_EQ(ReadFileBytes(KeptFile()), c.text) << "another version's queue was written over";
    }
    DeleteFileW(KeptFile().c_str());
    StartProgram();
  }
}

// A kept queue the program may not write: it says so once, and saves sets as ever.
TEST_F(QueueModelTest, AReadOnlyKeptQueueIsToldOnceAndTheQueueWorks) {
  StopProgram();
  KeptSet set;
  set.title = WideToUtf8(L"只读甲");
  set.address = server.Url("/ro/a.html");
  const std::string text = EncodeKeptQueue({set});
  WriteFileBytes(KeptFile(), text);
  ASSERT_TRUE(SetFileAttributesW(KeptFile().c_str(), FILE_ATTRIBUTE_READONLY));
  StartProgram();
  EXPECT_EQ(Queue().KeptQueueText(), L"提示：上次还有1套未下载完，点‘继续’接着下载");

  server.Route("/ro/slow.jpg", Reply::File(pictures[0]).Throttle(8000));
  RouteSetPage("/ro/a.html", {server.Url("/ro/slow.jpg"), Address(2)});
  const std::wstring told = KeptQueueWriteText(KeptQueueWriteResult::kCannotWrite);
  ASSERT_FALSE(told.empty());
  Queue().ContinueQueue();
  // The first write comes as the queue starts, while its slow picture is still on its way.
  EXPECT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == told; })) << StatusText();
  ASSERT_TRUE(WaitForQueueEnd(L"提示：下载已完成！"));
  PumpFor(kKeepSpacing * 2);
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：下载已完成！") << "told again";
  ExpectFolderHolds(L"只读甲", {{1, pictures[0]}, {2, pictures[1]}});

  RouteSetPage("/ro/b.html", {Address(3)});
  ListSets(Page(6), {{L"只读乙", server.Url("/ro/b.html")}});
  ListView_SetItemState(Page(6).SetList(), 0, LVIS_SELECTED, LVIS_SELECTED);
  SendMessageW(Page(6).Window(), WM_COMMAND, kDownloadSetCommand, 0);
  ASSERT_TRUE(WaitForEnd(Page(6), L"提示：下载已完成！"));
  PumpFor(kKeepSpacing * 2);
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：下载已完成！") << "told again";
  ExpectFolderHolds(L"只读乙", {{1, pictures[2]}});

  StopProgram();  // writes once more as it leaves
  EXPECT_EQ(ReadFileBytes(KeptFile()), text);
  SetFileAttributesW(KeptFile().c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace pictavo::testing
