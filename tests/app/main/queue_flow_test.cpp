// Whole pages of sets through the queue, several pictures at once, the record of saved
// pictures and a stopped picture continued after a restart, against a loopback server.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/download/archive_lines.h"
#include "app/download/download_archive.h"
#include "app/download/downloads.h"
#include "app/main/main_menu.h"
#include "app/pages/page_menu_commands.h"
#include "app/settings/download_settings.h"
#include "base/gbk_wide.h"
#include "tests/app/main/queue_fixture.h"

namespace pictavo::testing {
namespace {

bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

using QueueFlowTest = QueueTest;

TEST_F(QueueFlowTest, APageOfSetsIsSavedSetAfterSetAndFailingOrEmptySetPagesDoNotStopIt) {
  RouteSetPage("/s/a.html", {Address(1), Address(2)});
  server.Route("/s/gone.html", Reply::Status(404));
  RouteSetPage("/s/empty.html", {});
  RouteSetPage("/s/d.html", {Address(3), Address(4)});
  CategoryPage& page = Page(1);
  ListSets(page, {{L"甲 A", server.Url("/s/a.html")},
                  {L"乙", server.Url("/s/gone.html")},
                  {L"丙", server.Url("/s/empty.html")},
                  {L"丁 D", server.Url("/s/d.html")}});
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  EXPECT_EQ(WindowText(page.DownloadButton()), L"停止下载");
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！共4套，已下载4张，1套获取失败"));

  // Each set's pictures are numbered by their places in its own list.
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"甲"), 1)), pictures[0]);
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"甲"), 2)), pictures[1]);
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"丁"), 1)), pictures[2]);
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"丁"), 2)), pictures[3]);
  EXPECT_FALSE(FileExists(Folder(L"丙")));  // nothing to save, no folder
  EXPECT_EQ(server.RequestsFor("/s/gone.html").size(), 1u);
  const QueueCounts counts = window->DownloadsOf().Counts();
  EXPECT_EQ(counts.sets, 4);
  EXPECT_EQ(counts.failedSets, 1);
  EXPECT_EQ(counts.failed, 0);

  // "下载此套图" is a queue of one set: it speaks as "开始下载" on one set does.
  RouteSetPage("/s/one.html", {Address(5)});
  ListSets(page, {{L"单", server.Url("/s/one.html")}});
  ListView_SetItemState(page.SetList(), 0, LVIS_SELECTED, LVIS_SELECTED);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadSetCommand, 0);
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！"));
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"单"), 1)), pictures[4]);
}

TEST_F(QueueFlowTest, AStopMidQueueEndsItAndLaterSetPagesAreNeverFetched) {
  CategoryPage& page = Page(2);
  ListSlowSetAndNext(page, L"慢", L"后", 6000);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  // Once its bytes arrive, a stop lets the picture arrive; before, it would cancel it.
  ASSERT_TRUE(WaitForPartBytes(SavedFile(Folder(L"慢"), 1) + L".part"));
  Click(page.DownloadButton());
  EXPECT_EQ(WindowText(page.DownloadButton()), L"开始下载");
  EXPECT_FALSE(window->DownloadsOf().BatchRunning());
  // The picture in flight still arrives and is counted; nothing after it is asked for.
  ASSERT_TRUE(PumpUntil([&] { return window->DownloadsOf().FinishedCount() == 1 && !transfer->Busy(); }));
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"慢"), 1)), pictures[0]);
  PumpFor(std::chrono::milliseconds(500));
  EXPECT_TRUE(server.RequestsFor("/p/2.jpg").empty());
  EXPECT_TRUE(server.RequestsFor("/s/b.html").empty());
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：第1/2套，已下载1张");
}

TEST_F(QueueFlowTest, StartDownloadDuringAQueueAddsTheOpenSetAtItsEnd) {
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(15000));
  RouteSetPage("/s/a.html", {server.Url("/slow.jpg"), Address(2)});
  CategoryPage& first = Page(1);
  CategoryPage& second = Page(2);
  ListSets(first, {{L"第一", server.Url("/s/a.html")}});
  ListView_SetItemState(first.SetList(), 0, LVIS_SELECTED, LVIS_SELECTED);
  SendMessageW(first.Window(), WM_COMMAND, kDownloadSetCommand, 0);
  ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("/slow.jpg").empty(); }));

  StartSet(second, L"第二", {Address(3), Address(4)});
  EXPECT_EQ(WindowText(second.DownloadButton()), L"停止下载");
  // "下载" stays refused while the queue owns the downloads.
  SendMessageW(second.PictureList(), LB_SETCURSEL, 0, 0);
  SendMessageW(second.Window(), WM_COMMAND, kDownloadOneCommand, 0);

  ASSERT_TRUE(WaitForEnd(second, L"提示：下载已完成！共2套，已下载4张"));
  EXPECT_EQ(WindowText(first.DownloadButton()), L"开始下载");
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"第一"), 1)), pictures[0]);
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"第一"), 2)), pictures[1]);
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"第二"), 3)), pictures[2]);
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"第二"), 4)), pictures[3]);
  EXPECT_EQ(server.RequestsFor("/p/3.jpg").size(), 1u);
  EXPECT_EQ(window->DownloadsOf().FileNumber(), 4);
}

// Every picture's number is its place in its set's list, in every run; only "开始下载"
// with one picture at a time counts on across the run as it always has, and "下载" of one
// picture with it.
TEST_F(QueueFlowTest, PicturesAreNumberedByTheirPlacesButOneAtATimeTheButtonCountsOn) {
  const auto saved = [&](const std::wstring& folder, int number, int picture) {
    return ReadFileBytes(SavedFile(Folder(folder), number)) == pictures[static_cast<size_t>(picture - 1)];
  };
  StartSet(Page(0), L"一甲", {Address(1), Address(2)});
  ASSERT_TRUE(WaitForEnd(Page(0), L"提示：下载已完成！"));
  StartSet(Page(0), L"一乙", {Address(3), Address(4), Address(5)});
  ASSERT_TRUE(WaitForEnd(Page(0), L"提示：下载已完成！"));
  EXPECT_TRUE(saved(L"一甲", 1, 1) && saved(L"一甲", 2, 2));
  EXPECT_TRUE(saved(L"一乙", 3, 3) && saved(L"一乙", 4, 4) && saved(L"一乙", 5, 5)) << Names(FilesIn(Folder(L"一乙")));

  RouteSetPage("/s/m.html", {Address(6), Address(7)});
  ListSets(Page(1), {{L"菜单", server.Url("/s/m.html")}});
  ListView_SetItemState(Page(1).SetList(), 0, LVIS_SELECTED, LVIS_SELECTED);
  SendMessageW(Page(1).Window(), WM_COMMAND, kDownloadSetCommand, 0);
  ASSERT_TRUE(WaitForEnd(Page(1), L"提示：下载已完成！"));
  EXPECT_TRUE(saved(L"菜单", 1, 6) && saved(L"菜单", 2, 7)) << Names(FilesIn(Folder(L"菜单")));

  window->RunCommand(kParallel2Command);
  window->RunCommand(kSkipSavedCommand);  // the same pictures again, into another folder
  StartSet(Page(2), L"二甲", {Address(3), Address(4), Address(5)});
  ASSERT_TRUE(WaitForEnd(Page(2), L"提示：下载已完成！"));
  EXPECT_TRUE(saved(L"二甲", 1, 3) && saved(L"二甲", 2, 4) && saved(L"二甲", 3, 5)) << Names(FilesIn(Folder(L"二甲")));

  // "下载": the picture's place with two at once, the next running number with one.
  CategoryPage& page = Page(3);
  OpenSetOn(page, L"单张", {Address(6), Address(7), Address(8)});
  SendMessageW(page.PictureList(), LB_SETCURSEL, 2, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  EXPECT_TRUE(PumpUntil([&] { return saved(L"单张", 3, 8); })) << Names(FilesIn(Folder(L"单张")));
  ASSERT_TRUE(PumpUntil([&] { return !transfer->Busy(); }));
  window->RunCommand(kParallel1Command);
  const int next = window->DownloadsOf().FileNumber() + 1;
  EXPECT_EQ(next, 2 + 3 + 2 + 3 + 1 + 1);
  SendMessageW(page.PictureList(), LB_SETCURSEL, 1, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  EXPECT_TRUE(PumpUntil([&] { return saved(L"单张", next, 7); })) << Names(FilesIn(Folder(L"单张")));
}

// Two at once over two sets: the second set has begun when the first one's slow picture
// lands, and the line keeps naming the second.
TEST_F(QueueFlowTest, TheSetsPlaceOnTheLineNeverGoesBack) {
  window->RunCommand(kParallel2Command);
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(4000));
  server.Route("/hold.jpg", Reply::File(pictures[2]).HoldAfter(1000));
  RouteSetPage("/s/a.html", {server.Url("/slow.jpg"), Address(2)});
  RouteSetPage("/s/b.html", {server.Url("/hold.jpg")});
  CategoryPage& page = Page(5);
  ListSets(page, {{L"前", server.Url("/s/a.html")}, {L"后", server.Url("/s/b.html")}});
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("/hold.jpg").empty(); }));
  ASSERT_TRUE(PumpUntil([&] { return FileExists(SavedFile(Folder(L"前"), 1)); }));
  EXPECT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：第2/2套，已下载2张"; })) << StatusText();
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：第2/2套，已下载2张");
  Click(page.DownloadButton());
}

TEST_F(QueueFlowTest, FourAtOnceAskNeverMoreThanFourAndKeepTheListsNumbers) {
  window->RunCommand(kParallel4Command);
  for (int i = 1; i <= 8; ++i) {
    server.Route("/p/" + std::to_string(i) + ".jpg", Reply::File(pictures[static_cast<size_t>(i - 1)]).Throttle(40000));
  }
  CategoryPage& page = Page(0);
  std::vector<std::string> addresses;
  for (int i = 1; i <= 8; ++i) addresses.push_back(Address(i));
  StartSet(page, L"四张", addresses);
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！"));
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"四张"), i)), pictures[static_cast<size_t>(i - 1)]) << i;
    const auto requests = server.RequestsFor("/p/" + std::to_string(i) + ".jpg");
    ASSERT_EQ(requests.size(), 1u) << i;  // one connection a picture, no ranges
    EXPECT_FALSE(requests[0].rangeStart) << i;
  }
  EXPECT_LE(server.PeakRequestsAnswering(), 4);
  EXPECT_GE(server.PeakRequestsAnswering(), 2);
  // The four services share the connections they open ahead: at most one waits.
  EXPECT_LE(server.PeakOpenConnections(), 4 + 1);
  EXPECT_EQ(FilesIn(Folder(L"四张")).size(), 8u);

  // The choice is kept for the next start.
  EXPECT_EQ(ReadDownloadSettings(systemDirectory.Path()).parallel, 4);
  StopProgram();
  StartProgram();
  EXPECT_EQ(window->DownloadsOf().Parallel(), 4);
}

// "同时下载" lowered to 1 while two are in flight: the first slot comes free while the
// second picture is still arriving, and the next picture waits for that one to end.
TEST_F(QueueFlowTest, AChoiceLoweredToOneStartsNoPictureBesideOneStillInFlight) {
  window->RunCommand(kParallel2Command);
  const std::string shortOne = PictureBytes('s', 5000);
  const std::string longOne = PictureBytes('t', 20000);
  server.Route("/low/1.jpg", Reply::File(shortOne).Throttle(10000));
  server.Route("/low/2.jpg", Reply::File(longOne).Throttle(10000));
  server.Route("/low/3.jpg", Reply::File(pictures[2]));
  CategoryPage& page = Page(2);
  StartSet(page, L"改一张", {server.Url("/low/1.jpg"), server.Url("/low/2.jpg"), server.Url("/low/3.jpg")});
  ASSERT_TRUE(PumpUntil([&] { return server.RequestsAnswering() == 2; }));
  window->RunCommand(kParallel1Command);
  ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("/low/3.jpg").empty(); }));
  EXPECT_TRUE(FileExists(SavedFile(Folder(L"改一张"), 2)));
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！"));
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"改一张"), 1)), shortOne);
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"改一张"), 2)), longOne);
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"改一张"), 3)), pictures[2]);
}

TEST_F(QueueFlowTest, AStopWithFourInFlightCancelsThemAllAndLeavesNothingUnderAFinalName) {
  window->RunCommand(kParallel4Command);
  std::vector<std::string> addresses;
  for (int i = 1; i <= 6; ++i) {
    // Each answer sends its first bytes and then nothing: no picture ever ends by itself.
    server.Route("/hold/" + std::to_string(i) + ".jpg",
                 Reply::File(pictures[static_cast<size_t>(i - 1)]).HoldAfter(3000));
    addresses.push_back(server.Url("/hold/" + std::to_string(i) + ".jpg"));
  }
  CategoryPage& page = Page(3);
  StartSet(page, L"停四", addresses);
  ASSERT_TRUE(PumpUntil([&] { return server.RequestsAnswering() == 4; }));
  PumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(server.Requests().size(), 4u);  // the fifth waits for a picture to end

  Click(page.DownloadButton());
  EXPECT_EQ(WindowText(page.DownloadButton()), L"开始下载");
  ASSERT_TRUE(PumpUntil([&] { return server.RequestsAnswering() == 0; }));
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(server.Requests().size(), 4u);
  for (const std::wstring& name : FilesIn(Folder(L"停四"))) {
    // A picture cut by the stop keeps its bytes for later, never under a final name.
    EXPECT_TRUE(EndsWith(name, L".part")) << WideToGbk(name);
    EXPECT_EQ(ReadFileBytes(Folder(L"停四") + L"\\" + name).size(), 3000u) << WideToGbk(name);
  }
  EXPECT_TRUE(PumpUntil([&] { return window->DownloadsOf().Counts().failed == 4; }));
}

TEST_F(QueueFlowTest, ASecondRunSkipsWhatWasSavedAndFetchesWhatIsGone) {
  CategoryPage& page = Page(4);
  const std::vector<std::string> set = {Address(1), Address(2), Address(3)};
  StartSet(page, L"再来", set);
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！"));
  ASSERT_TRUE(DeleteFileW(SavedFile(Folder(L"再来"), 2).c_str()));

  // A new run numbers from 1 again: the deleted picture comes back under its own name.
  StopProgram();
  ASSERT_TRUE(SaveSetInNewRun(4, L"再来", set, L"提示：下载已完成！跳过2张"));
  EXPECT_EQ(server.RequestsFor("/p/1.jpg").size(), 1u);
  EXPECT_EQ(server.RequestsFor("/p/2.jpg").size(), 2u);
  EXPECT_EQ(server.RequestsFor("/p/3.jpg").size(), 1u);
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"再来"), 2)), pictures[1]);
  EXPECT_EQ(FilesIn(Folder(L"再来")).size(), 3u);

  // A crash while a line was written leaves it torn: the lines before it still count.
  StopProgram();
  const std::wstring archive = programDirectory.Path() + L"\\" + kDownloadArchiveFileName;
  WriteFileBytes(archive, ReadFileBytes(archive) + "saved\thttp://torn");
  ASSERT_TRUE(SaveSetInNewRun(4, L"再来", set, L"提示：下载已完成！跳过3张"));
  EXPECT_EQ(server.Requests().size(), 4u);

  // Skipping off: every picture fetched again, a second copy beside the first.
  window->RunCommand(kSkipSavedCommand);
  EXPECT_FALSE(window->DownloadsOf().SkipSaved());
  StartSet(Page(4), L"再来", set);
  ASSERT_TRUE(WaitForEnd(Page(4), L"提示：下载已完成！"));
  EXPECT_EQ(server.Requests().size(), 7u);
  EXPECT_EQ(FilesIn(Folder(L"再来")).size(), 6u);
  EXPECT_FALSE(ReadDownloadSettings(systemDirectory.Path()).skipSaved);
}

TEST_F(QueueFlowTest, AStoppedPictureIsContinuedFromItsPartAfterARestart) {
  const std::string big = PictureBytes('z', 30000);  // one connection: its part is continuable
  server.Route("/big.jpg", Reply::File(big).HoldAfter(20000));
  CategoryPage& page = Page(5);
  StartSet(page, L"续传", {server.Url("/big.jpg")});
  const std::wstring part = SavedFile(Folder(L"续传"), 1) + L".part";
  ASSERT_TRUE(PumpUntil([&] {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExW(part.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow > 0;
  }));
  Click(page.DownloadButton());  // cancelled once its body has gone quiet
  ASSERT_TRUE(PumpUntil([&] { return !transfer->Busy(); }));
  const std::string kept = ReadFileBytes(part);
  ASSERT_FALSE(kept.empty());
  ASSERT_LE(kept.size(), 20000u);
  EXPECT_EQ(kept, big.substr(0, kept.size()));

  StopProgram();
  server.Route("/big.jpg", Reply::File(big));
  ASSERT_TRUE(SaveSetInNewRun(5, L"续传", {server.Url("/big.jpg")}));
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"续传"), 1)), big);
  const auto requests = server.RequestsFor("/big.jpg");
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_TRUE(requests[1].rangeStart);
  EXPECT_EQ(*requests[1].rangeStart, static_cast<int64_t>(kept.size()) - std::min<int64_t>(4096, kept.size()));
  EXPECT_EQ(FilesIn(Folder(L"续传")).size(), 1u);  // no part file beside the picture
}

// A picture's "saved" line goes on record before the picture takes its final name (so a
// kill between the two cannot lose it), and once: a watcher that sees a picture's name
// appear finds its line already there.
TEST_F(QueueFlowTest, APicturesLineIsOnRecordBeforeItsNameAndOnlyOnce) {
  window->RunCommand(kParallel2Command);
  std::vector<std::string> addresses;
  for (int i = 1; i <= 6; ++i) {
    server.Route("/r/" + std::to_string(i) + ".jpg", Reply::File(pictures[static_cast<size_t>(i - 1)]).Throttle(60000));
    addresses.push_back(server.Url("/r/" + std::to_string(i) + ".jpg"));
  }
  const auto archiveText = [&] {
    // Beside the program, or beside the settings where an older layout keeps it.
    const std::string beside = ReadFileBytes(programDirectory.Path() + L"\\" + kDownloadArchiveFileName);
    return beside.empty() ? ReadFileBytes(systemDirectory.Path() + L"\\" + kDownloadArchiveFileName) : beside;
  };
  const auto lines = [](const std::string& text, const std::string& address) {
    int count = 0;
    for (size_t at = text.find("saved\t" + address + "\t"); at != std::string::npos;
         at = text.find("saved\t" + address + "\t", at + 1)) {
      ++count;
    }
    return count;
  };
  std::atomic<bool> watching{true};
  std::atomic<int> seen{0};
  std::atomic<int> unrecorded{0};
  std::thread watcher([&] {
    std::vector<bool> done(addresses.size());
    while (watching) {
      for (size_t i = 0; i < addresses.size(); ++i) {
        if (done[i] || !FileExists(SavedFile(Folder(L"先记"), static_cast<int>(i + 1)))) continue;
        done[i] = true;
        ++seen;
        if (lines(archiveText(), addresses[i]) == 0) ++unrecorded;
      }
    }
  });
  StartSet(Page(2), L"先记", addresses);
  const bool ended = WaitForEnd(Page(2), L"提示：下载已完成！");
  watching = false;
  watcher.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(seen.load(), 6);
  EXPECT_EQ(unrecorded.load(), 0);
  const std::string text = archiveText();
  for (const std::string& address : addresses) EXPECT_EQ(lines(text, address), 1) << address;
}

TEST_F(QueueFlowTest, AnArchiveThatCannotBeKeptIsToldAndDownloadsGoOn) {
  StopProgram();
  const std::wstring archive = programDirectory.Path() + L"\\" + kDownloadArchiveFileName;
  const std::string foreign = std::string("\x89PNG\r\n\x1a\n", 8) + "not ours";
  WriteFileBytes(archive, foreign);
  // A long spacing holds the first count back, so the line says it first.
  StartProgram([](MainWindowSetup& setup) { setup.statusCountSpacing = std::chrono::seconds(3); });
  window->Archive()->WaitUntilLoaded();  // read in the background; the queue tells what is known when it starts
  CategoryPage& page = Page(6);
  StartSet(page, L"无记录", {Address(1), Address(2)});
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：无法保存下载记录，已下载的图片下次不能跳过");
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！（无法保存下载记录，已下载的图片下次不能跳过）"));
  EXPECT_EQ(ReadFileBytes(SavedFile(Folder(L"无记录"), 2)), pictures[1]);
  EXPECT_EQ(ReadFileBytes(archive), foreign);
}

// The same with the status line's usual pace: the notice is overwritten by the first count
// within its spacing, so the end message is where the user learns it.
TEST_F(QueueFlowTest, AnArchiveThatCannotBeKeptIsToldInTheEndMessage) {
  StopProgram();
  WriteFileBytes(programDirectory.Path() + L"\\" + kDownloadArchiveFileName, "[not ours]\r\n");
  StartProgram();
  StartSet(Page(6), L"无记录二", {Address(1), Address(2)});
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadsOf().BatchRunning(); }));
  const std::wstring status = GbkToWide(StatusText());
  EXPECT_EQ(status.rfind(L"提示：下载已完成！", 0), 0u) << WideToGbk(status);
  EXPECT_NE(status.find(L"下载记录"), std::wstring::npos) << WideToGbk(status);
}

}  // namespace
}  // namespace pictavo::testing
