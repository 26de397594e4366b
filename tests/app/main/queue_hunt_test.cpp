// The queue, several pictures at once, the record of saved pictures and continued part
// files under hostile answers and impatient clicks, against a loopback server.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "app/download/download_archive.h"
#include "app/download/downloads.h"
#include "app/main/main_menu.h"
#include "app/pages/page_menu_commands.h"
#include "base/gbk_wide.h"
#include "tests/app/main/queue_fixture.h"

namespace pictavo::testing {
namespace {

class QueueHuntTest : public QueueTest {
 protected:
  // Stops the program and starts it again waiting `wait` wherever a busy host would keep
  // it waiting seconds; the tries a picture has and the time after which a host is given
  // up stay the program's own unless given.
  void RestartWithShortHostWaits(std::chrono::milliseconds wait,
                                 int triesPerPicture = HostWaits{}.busyAnswersPerPicture,
                                 std::chrono::milliseconds givesUp = HostWaits{}.hostGivesUp) {
    StopProgram();
    StartProgram([&](MainWindowSetup& setup) {
      setup.hostWaits.longestWait = wait;
      setup.hostWaits.firstBackoff = wait;
      setup.hostWaits.longestBackoff = wait;
      setup.hostWaits.busyAnswersPerPicture = triesPerPicture;
      setup.hostWaits.hostGivesUp = givesUp;
    });
  }
};

// Stop, then "开始下载" again at once, while the stopped picture is still on its way out:
// its body either went quiet (it is cancelled and keeps its part) or still trickles in
// (it arrives whole after the stop). Either way the set ends with one copy of each
// picture and no part file.
TEST_F(QueueHuntTest, StopAndStartAgainAtOnceSavesEachPictureOnceAndLeavesNoPart) {
  const std::string big = PictureBytes('z', 30000);
  const struct {
    const wchar_t* title;
    std::string target;
    Reply first;
    int second;  // the set's other picture
  } cases[] = {
      {L"再按静", "/quiet.jpg", Reply::File(big).HoldAfter(20000), 2},
      {L"再按流", "/trickle.jpg", Reply::File(big).Throttle(10000), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToGbk(c.title));
    server.Route(c.target, c.first);
    CategoryPage& page = Page(1);
    OpenSetOn(page, c.title, {server.Url(c.target), Address(c.second)});
    const int number = window->DownloadsOf().FileNumber() + 1;
    Click(page.DownloadButton());
    ASSERT_TRUE(WaitForPartBytes(SavedFile(Folder(c.title), number) + L".part"));
    server.Route(c.target, Reply::File(big));
    Click(page.DownloadButton());  // 停止下载
    Click(page.DownloadButton());  // 开始下载
    ASSERT_TRUE(PumpUntil([&] { return !window->DownloadsOf().BatchRunning() && !transfer->Busy(); }));
    PumpFor(std::chrono::milliseconds(200));
    const std::vector<std::wstring> files = FilesIn(Folder(c.title));
    EXPECT_EQ(std::count_if(files.begin(), files.end(), IsPart), 0) << Names(files);
    int copies = 0;
    int others = 0;
    for (const std::wstring& name : files) {
      if (IsPart(name)) continue;
      const std::string saved = ReadFileBytes(Folder(c.title) + L"\\" + name);
      copies += saved == big;
      others += saved == pictures[static_cast<size_t>(c.second - 1)];
    }
    EXPECT_EQ(copies, 1) << Names(files);
    EXPECT_EQ(others, 1) << Names(files);
  }
}

// A set page that lists one picture twice, two at once: the second waits for the first,
// so a stop leaves one part, continued by the next save, and the second is then skipped.
TEST_F(QueueHuntTest, APictureListedTwiceStoppedWithTwoInFlightLeavesNoPartAfterTheNextSave) {
  window->RunCommand(kParallel2Command);
  const std::string big = PictureBytes('y', 30000);
  server.Route("/twice.jpg", Reply::File(big).HoldAfter(20000));
  CategoryPage& page = Page(2);
  StartSet(page, L"两遍", {server.Url("/twice.jpg"), server.Url("/twice.jpg")});
  ASSERT_TRUE(WaitForPartBytes(SavedFile(Folder(L"两遍"), 1) + L".part"));
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(server.RequestsFor("/twice.jpg").size(), 1u);
  Click(page.DownloadButton());
  ASSERT_TRUE(PumpUntil([&] { return server.RequestsAnswering() == 0; }));
  ExitProgram();

  server.Route("/twice.jpg", Reply::File(big));
  StartProgram();
  StartSet(Page(2), L"两遍", {server.Url("/twice.jpg"), server.Url("/twice.jpg")});
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadsOf().BatchRunning(); }));
  PumpFor(std::chrono::milliseconds(300));
  const std::vector<std::wstring> files = FilesIn(Folder(L"两遍"));
  EXPECT_EQ(std::count_if(files.begin(), files.end(), IsPart), 0) << Names(files);
  EXPECT_EQ(files.size(), 1u) << Names(files);
  EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(L"两遍"), 1)) == big);
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：下载已完成！跳过1张");
}

// A set page that lists one picture twice, one picture at a time: the second is the
// first picture again, saved by the time its turn comes.
TEST_F(QueueHuntTest, APictureListedTwiceIsSavedOnceAndTheSecondIsSkipped) {
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(40000));
  CategoryPage& page = Page(1);
  StartSet(page, L"重复", {server.Url("/slow.jpg"), server.Url("/slow.jpg"), Address(2)});
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadsOf().BatchRunning(); }));
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：下载已完成！跳过1张");
  EXPECT_EQ(server.RequestsFor("/slow.jpg").size(), 1u);
  EXPECT_EQ(FilesIn(Folder(L"重复")).size(), 2u) << Names(FilesIn(Folder(L"重复")));
}

// The record is removed while the program runs (to forget what was saved), before the
// run's first download opens it.
TEST_F(QueueHuntTest, ARecordRemovedWhileTheProgramRunsIsStartedAnewAndKeptAfterARestart) {
  const std::vector<std::string> set = {Address(1), Address(2)};
  StartSet(Page(2), L"记录", set);
  ASSERT_TRUE(WaitForEnd(Page(2), L"提示：下载已完成！"));
  StopProgram();

  StartProgram();
  window->Archive()->WaitUntilLoaded();  // the reading has the file open meanwhile
  const std::wstring archive = programDirectory.Path() + L"\\" + kDownloadArchiveFileName;
  ASSERT_TRUE(DeleteFileW(archive.c_str()));
  StartSet(Page(2), L"记录二", {Address(3)});
  ASSERT_TRUE(WaitForEnd(Page(2), L"提示：下载已完成！"));
  StopProgram();

  StartProgram();
  StartSet(Page(2), L"记录二", {Address(3)});
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadsOf().BatchRunning(); }));
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：下载已完成！跳过1张");
  EXPECT_EQ(server.RequestsFor("/p/3.jpg").size(), 1u);
  EXPECT_EQ(ReadFileBytes(archive).rfind("pictavo download archive 1\n", 0), 0u);
}

// A server that answers a picture with "200" and no bytes (overloaded, or hostile): no
// picture arrived, and the next save must not skip it as saved.
TEST_F(QueueHuntTest, AnEmptyAnswerIsNoSavedPictureAndIsAskedForAgain) {
  server.Route("/p/1.jpg", Reply::Status(200, "Content-Type: image/jpeg\r\nContent-Length: 0\r\n"));
  StartSet(Page(3), L"空图", {Address(1), Address(2)});
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadsOf().BatchRunning(); }));
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：下载已完成！1张下载失败");
  EXPECT_EQ(FilesIn(Folder(L"空图")).size(), 1u);  // no empty file under a picture's name

  server.Route("/p/1.jpg", Reply::File(pictures[0]));
  StartSet(Page(3), L"空图", {Address(1), Address(2)});
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadsOf().BatchRunning(); }));
  EXPECT_EQ(server.RequestsFor("/p/1.jpg").size(), 2u);
  EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(L"空图"), 3)) == pictures[0]);
}

// Four pictures at once, each fitting the free space on its own but not all together:
// the disk fills while they arrive. PICTAVO_SMALL_VOLUME names an empty folder on a
// volume of about 24 MB (a tmpfs); without it the case is skipped.
TEST_F(QueueHuntTest, ADiskThatFillsWithFourInFlightSavesNoCutPictureAndCountsTheFailures) {
  const char* small = std::getenv("PICTAVO_SMALL_VOLUME");
  if (!small || !*small) GTEST_SKIP() << "no small volume";
  const std::wstring folder = GbkToWide(small);
  StopProgram();
  StartProgram([&](MainWindowSetup& setup) { setup.programDirectory = folder; });
  window->RunCommand(kParallel4Command);
  std::vector<std::string> addresses;
  std::vector<std::string> bytes;
  for (int i = 1; i <= 4; ++i) {
    bytes.push_back(PictureBytes(static_cast<char>('k' + i), (7 << 20) + 1000 * i));
    server.Route("/d/" + std::to_string(i) + ".jpg", Reply::File(bytes.back()).Throttle(4 << 20));
    addresses.push_back(server.Url("/d/" + std::to_string(i) + ".jpg"));
  }
  CategoryPage& page = Page(4);
  StartSet(page, L"满盘", addresses);
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadsOf().BatchRunning(); }, std::chrono::seconds(60)));
  const QueueCounts counts = window->DownloadsOf().Counts();
  EXPECT_EQ(counts.saved + counts.failed, 4);
  EXPECT_GT(counts.failed, 0);
  int whole = 0;
  for (const std::wstring& name : FilesIn(folder + L"\\满盘")) {
    EXPECT_FALSE(IsPart(name)) << WideToGbk(name);
    const std::string saved = ReadFileBytes(folder + L"\\满盘\\" + name);
    EXPECT_TRUE(std::find(bytes.begin(), bytes.end(), saved) != bytes.end()) << WideToGbk(name) << " " << saved.size();
    ++whole;
  }
  EXPECT_EQ(whole, counts.saved);
  // Whether the volume still looks full once the failed parts are gone decides which of
  // the two ends is told; both count what happened.
  const std::wstring status = GbkToWide(StatusText());
  EXPECT_TRUE(status == L"提示：下载已完成！" + std::to_wstring(counts.failed) + L"张下载失败" ||
              status == L"提示：磁盘空间不足，下载已停止！已下载" + std::to_wstring(counts.saved) + L"张，" +
                            std::to_wstring(counts.failed) + L"张下载失败")
      << WideToGbk(status);
  StopProgram();
  {
    // Each picture under its final name is on record, to be skipped and not saved twice.
    DownloadArchive archive(folder);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(archive.SavedIn(addresses[static_cast<size_t>(i - 1)], folder + L"\\满盘").has_value(),
                FileExists(SavedFile(folder + L"\\满盘", i)))
          << i;
    }
  }
  RemoveTree(folder + L"\\满盘");
}

// A volume that has no room left: the first picture fails, and the queue ends there
// saying why, instead of failing every picture after it.
TEST_F(QueueHuntTest, AFullDiskEndsTheQueueAtTheFirstFailureAndSaysWhy) {
  const char* small = std::getenv("PICTAVO_SMALL_VOLUME");
  if (!small || !*small) GTEST_SKIP() << "no small volume";
  const std::wstring folder = GbkToWide(small);
  const std::wstring filler = folder + L"\\filler";
  WriteFileBytes(filler, std::string(10u << 20, 'f'));  // what is left is under the service's margin
  StopProgram();
  StartProgram([&](MainWindowSetup& setup) { setup.programDirectory = folder; });
  CategoryPage& page = Page(5);
  StartSet(page, L"无地", {Address(1), Address(2), Address(3)});
  EXPECT_TRUE(WaitForEnd(page, L"提示：磁盘空间不足，下载已停止！已下载0张，1张下载失败"));
  EXPECT_TRUE(server.RequestsFor("/p/2.jpg").empty());
  EXPECT_TRUE(server.RequestsFor("/p/3.jpg").empty());
  EXPECT_TRUE(FilesIn(folder + L"\\无地").empty());
  StopProgram();
  DeleteFileW(filler.c_str());
  RemoveTree(folder + L"\\无地");
}

// A picture saved in another folder, and a volume with less room left than a fetch keeps:
// the copy is refused as the fetch is, rather than taking the room the record's lines
// about it need, and the queue ends saying why.
TEST_F(QueueHuntTest, ACopyOntoANearlyFullDiskIsRefusedAsAFetchIs) {
  const char* small = std::getenv("PICTAVO_SMALL_VOLUME");
  if (!small || !*small) GTEST_SKIP() << "no small volume";
  const std::wstring folder = GbkToWide(small);
  const std::wstring filler = folder + L"\\filler";
  StopProgram();
  StartProgram([&](MainWindowSetup& setup) { setup.programDirectory = folder; });
  StartSet(Page(5), L"有地", {Address(1)});
  ASSERT_TRUE(WaitForEnd(Page(5), L"提示：下载已完成！"));
  WriteFileBytes(filler, std::string(10u << 20, 'f'));  // what is left is under the service's margin
  StartSet(Page(5), L"无地二", {Address(1)});
  EXPECT_TRUE(WaitForEnd(Page(5), L"提示：磁盘空间不足，下载已停止！已下载0张，1张下载失败"));
  EXPECT_TRUE(FilesIn(folder + L"\\无地二").empty());
  StopProgram();
  DeleteFileW(filler.c_str());
  RemoveTree(folder + L"\\有地");
  RemoveTree(folder + L"\\无地二");
  DeleteFileW((folder + L"\\" + kDownloadArchiveFileName).c_str());
}

// A set page that reads the request and never answers: the set is given up as failed
// and the queue goes on.
TEST_F(QueueHuntTest, ASetPageThatNeverAnswersDoesNotHoldTheQueueForEver) {
  server.Route("/s/stall.html", Reply::Stall());
  RouteSetPage("/s/b.html", {Address(3)});
  CategoryPage& page = Page(3);
  ListSets(page, {{L"不答", server.Url("/s/stall.html")}, {L"后面", server.Url("/s/b.html")}});
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  EXPECT_TRUE(WaitForEnd(page, L"提示：下载已完成！共2套，已下载1张，1套获取失败", std::chrono::seconds(120)));
}

// A stop while a continued part waits for its answer keeps the part continuable.
TEST_F(QueueHuntTest, AStopBeforeTheContinuedPartsAnswerKeepsItContinuable) {
  const std::string big = PictureBytes('x', 30000);
  server.Route("/big.jpg", Reply::File(big).HoldAfter(20000));
  CategoryPage& page = Page(4);
  StartSet(page, L"等答", {server.Url("/big.jpg")});
  const std::wstring part = SavedFile(Folder(L"等答"), 1) + L".part";
  ASSERT_TRUE(WaitForPartBytes(part));
  Click(page.DownloadButton());
  ASSERT_TRUE(PumpUntil([&] { return !transfer->Busy(); }));
  const int64_t kept = SizeOf(part);
  ASSERT_GT(kept, 0);
  ExitProgram();

  server.Route("/big.jpg", Reply::Stall());
  StartProgram();
  StartSet(Page(4), L"等答", {server.Url("/big.jpg")});
  ASSERT_TRUE(PumpUntil([&] { return server.RequestsFor("/big.jpg").size() == 2; }));
  Click(Page(4).DownloadButton());
  ASSERT_TRUE(PumpUntil([&] { return !transfer->Busy(); }));
  EXPECT_EQ(SizeOf(part), kept);
  ExitProgram();

  server.Route("/big.jpg", Reply::File(big));
  ASSERT_TRUE(SaveSetInNewRun(4, L"等答", {server.Url("/big.jpg")}));
  EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(L"等答"), 1)) == big);
  const auto requests = server.RequestsFor("/big.jpg");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[2].rangeStart) << "the kept bytes were thrown away";
}

// "退出" with four pictures arriving, then the set saved again after a restart.
TEST_F(QueueHuntTest, ExitWithFourInFlightThenTheSetSavedAgainContinuesEachPart) {
  window->RunCommand(kParallel4Command);
  std::vector<std::string> addresses;
  std::vector<std::string> bytes;
  for (int i = 1; i <= 4; ++i) {
    bytes.push_back(PictureBytes(static_cast<char>('a' + i), 30000 + 500 * i));
    server.Route("/e/" + std::to_string(i) + ".jpg", Reply::File(bytes.back()).HoldAfter(12000));
    addresses.push_back(server.Url("/e/" + std::to_string(i) + ".jpg"));
  }
  CategoryPage& page = Page(5);
  StartSet(page, L"退出", addresses);
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(WaitForPartBytes(SavedFile(Folder(L"退出"), i) + L".part")) << i;
  Leave();
  // Each cut picture's end was taken before its service went.
  EXPECT_EQ(window->DownloadsOf().Counts().failed, 4);
  ExitProgram();
  for (int i = 1; i <= 4; ++i)
    server.Route("/e/" + std::to_string(i) + ".jpg", Reply::File(bytes[static_cast<size_t>(i - 1)]));

  ASSERT_TRUE(SaveSetInNewRun(5, L"退出", addresses));
  for (int i = 1; i <= 4; ++i) {
    EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(L"退出"), i)) == bytes[static_cast<size_t>(i - 1)]) << i;
    const auto requests = server.RequestsFor("/e/" + std::to_string(i) + ".jpg");
    ASSERT_EQ(requests.size(), 2u) << i;
    EXPECT_TRUE(requests[1].rangeStart) << i;
  }
  EXPECT_EQ(FilesIn(Folder(L"退出")).size(), 4u) << Names(FilesIn(Folder(L"退出")));
}

// "退出" while eight pictures at once end one after another: whatever stands under a
// picture's name once the program has left is on record, and the next run skips it and
// fetches or continues only the others, with no second copy and no part left.
TEST_F(QueueHuntTest, ExitWhilePicturesLandTakesEveryEndAndTheNextRunFetchesNoneTwice) {
  window->RunCommand(kParallel8Command);
  std::vector<std::string> addresses;
  std::vector<std::string> bytes;
  for (int i = 1; i <= 8; ++i) {
    bytes.push_back(PictureBytes(static_cast<char>('p' + i), 6000 * i));
    // The first at once, then about 0.3 s apart, and the last two still on their way.
    const int rate = i == 1 ? 0 : i <= 6 ? 20000 : 4000;
    server.Route("/l/" + std::to_string(i) + ".jpg", Reply::File(bytes.back()).Throttle(rate));
    addresses.push_back(server.Url("/l/" + std::to_string(i) + ".jpg"));
  }
  StartSet(Page(6), L"落地", addresses);
  ASSERT_TRUE(PumpUntil([&] { return window->DownloadsOf().Counts().saved >= 3; }));
  Leave();
  const QueueCounts counts = window->DownloadsOf().Counts();
  EXPECT_EQ(counts.saved + counts.failed, 8);
  int landed = 0;
  for (const std::wstring& name : FilesIn(Folder(L"落地"))) {
    if (IsPart(name)) continue;
    const std::string saved = ReadFileBytes(Folder(L"落地") + L"\\" + name);
    EXPECT_TRUE(std::find(bytes.begin(), bytes.end(), saved) != bytes.end()) << WideToGbk(name);
    ++landed;
  }
  EXPECT_EQ(landed, counts.saved);
  ExitProgram();

  for (int i = 1; i <= 8; ++i)
    server.Route("/l/" + std::to_string(i) + ".jpg", Reply::File(bytes[static_cast<size_t>(i - 1)]));
  ASSERT_TRUE(SaveSetInNewRun(6, L"落地", addresses, L"提示：下载已完成！跳过" + std::to_wstring(landed) + L"张"));
  const std::vector<std::wstring> files = FilesIn(Folder(L"落地"));
  EXPECT_EQ(files.size(), 8u) << Names(files);
  for (int i = 1; i <= 8; ++i) {
    EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(L"落地"), i)) == bytes[static_cast<size_t>(i - 1)]) << i;
  }
}

// A stopped queue's picture that lands after a newer queue has ended leaves that queue's
// end message standing.
TEST_F(QueueHuntTest, AStoppedQueuesLastPictureDoesNotWriteOverANewerQueuesEnd) {
  window->RunCommand(kParallel2Command);
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(4000));
  CategoryPage& first = Page(0);
  StartSet(first, L"旧", {server.Url("/slow.jpg")});
  ASSERT_TRUE(WaitForPartBytes(SavedFile(Folder(L"旧"), 1) + L".part"));
  Click(first.DownloadButton());  // stopped; the arriving picture still arrives
  CategoryPage& second = Page(1);
  StartSet(second, L"新", {Address(2)});
  ASSERT_TRUE(WaitForEnd(second, L"提示：下载已完成！"));
  ASSERT_FALSE(FileExists(SavedFile(Folder(L"旧"), 1))) << "the slow picture landed too soon to tell";
  ASSERT_TRUE(PumpUntil([&] { return FileExists(SavedFile(Folder(L"旧"), 1)) && !transfer->Busy(); }));
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：下载已完成！");
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 1);
}

// The queue's own thread fails (here: no service can be made for a second picture at
// once): the queue ends and says so, its buttons read "开始下载", and the next start works.
TEST_F(QueueHuntTest, AQueueWhoseThreadFailsEndsToldAndCanBeStartedAgain) {
  std::atomic<bool> refuse{true};
  StopProgram();
  StartProgram([&](MainWindowSetup& setup) {
    setup.makeTransferService = [&refuse](TransferService& shareSparesWith) -> std::unique_ptr<TransferService> {
      if (refuse) throw std::bad_alloc();
      return std::make_unique<TransferService>(TransferServiceOptions{}, shareSparesWith);
    };
  });
  window->RunCommand(kParallel2Command);
  server.Route("/p/1.jpg", Reply::Stall());  // the first picture is in flight when the thread fails
  CategoryPage& page = Page(2);
  StartSet(page, L"出错", {Address(1), Address(2), Address(3)});
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载失败"));
  ASSERT_TRUE(PumpUntil([&] { return !transfer->Busy(); }));  // cancelled with its queue
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：下载失败");

  refuse = false;
  server.Route("/p/1.jpg", Reply::File(pictures[0]));
  StartSet(page, L"出错", {Address(1), Address(2), Address(3)});
  EXPECT_EQ(WindowText(page.DownloadButton()), L"停止下载");
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！"));
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(L"出错"), i)) == pictures[static_cast<size_t>(i - 1)]) << i;
}

// A host that serves two pictures at a time and answers the rest "503" with "Retry-After:
// 1", as a host with a connection limit does: eight at once drop to what it serves, the
// pictures turned away wait as asked, and all twelve are saved.
TEST_F(QueueHuntTest, EightAtOnceAgainstAHostServingTwoSaveEveryPicture) {
  window->RunCommand(kParallel8Command);
  server.LimitRequests(2, Reply::Status(503, "Retry-After: 1\r\n", "busy"));
  std::vector<std::string> addresses;
  std::vector<std::string> bytes;
  for (int i = 1; i <= 12; ++i) {
    bytes.push_back(PictureBytes(static_cast<char>('A' + i), 20000 + 100 * i));
    server.Route("/b/" + std::to_string(i) + ".jpg", Reply::File(bytes.back()).Throttle(200000));
    addresses.push_back(server.Url("/b/" + std::to_string(i) + ".jpg"));
  }
  CategoryPage& page = Page(3);
  StartSet(page, L"限二", addresses);
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！", std::chrono::seconds(120)));
  for (int i = 1; i <= 12; ++i) {
    EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(L"限二"), i)) == bytes[static_cast<size_t>(i - 1)]) << i;
  }
  EXPECT_EQ(FilesIn(Folder(L"限二")).size(), 12u) << Names(FilesIn(Folder(L"限二")));
  EXPECT_GT(server.BusyAnswers(), 0);  // the host did turn pictures away
  // Never more connections than the choice of pictures at once, plus one opened ahead.
  EXPECT_LE(server.PeakOpenConnections(), 8 + 1);
}

// Pictures wait for a host that serves one at a time while the user stops and starts
// again at once, or changes "同时下载" under them: each picture ends up once in the
// folder, none is lost or left as a part, and every one is counted.
TEST_F(QueueHuntTest, PicturesWaitingForABusyHostSurviveAStopAndANewChoice) {
  using namespace std::chrono_literals;
  RestartWithShortHostWaits(50ms);
  server.LimitRequests(1, Reply::Status(503, "Retry-After: 1\r\n", "busy"));
  const struct {
    const wchar_t* title;
    UINT then;  // 0: stop and "开始下载" again at once
  } cases[] = {{L"忙停再按", 0}, {L"忙改一张", kParallel1Command}, {L"忙改八张", kParallel8Command}};
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToGbk(c.title));
    window->RunCommand(kParallel4Command);
    std::vector<std::string> addresses;
    std::vector<std::string> bytes;
    const std::string prefix = "/w" + std::to_string(++run) + "/";
    for (int i = 1; i <= 6; ++i) {
      bytes.push_back(PictureBytes(static_cast<char>('a' + i), 20000 + 50 * i));
      server.Route(prefix + std::to_string(i) + ".jpg", Reply::File(bytes.back()).Throttle(100000));
      addresses.push_back(server.Url(prefix + std::to_string(i) + ".jpg"));
    }
    CategoryPage& page = Page(5);
    const int busyBefore = server.BusyAnswers();
    StartSet(page, c.title, addresses);
    ASSERT_TRUE(PumpUntil([&] { return server.BusyAnswers() > busyBefore + 2; }));
    if (c.then == 0) {
      Click(page.DownloadButton());  // 停止下载
      Click(page.DownloadButton());  // 开始下载
    } else {
      window->RunCommand(c.then);
    }
    ASSERT_TRUE(PumpUntil([&] { return !window->DownloadsOf().BatchRunning() && !transfer->Busy(); },
                          std::chrono::seconds(60)));
    PumpFor(std::chrono::milliseconds(200));
    const QueueCounts counts = window->DownloadsOf().Counts();
    EXPECT_EQ(counts.failed, 0) << StatusText();
    EXPECT_EQ(counts.saved + counts.skipped, 6) << counts.saved << " " << counts.skipped;
    EXPECT_EQ(GbkToWide(StatusText()).rfind(L"提示：下载已完成！", 0), 0u) << StatusText();
    const std::vector<std::wstring> files = FilesIn(Folder(c.title));
    EXPECT_EQ(files.size(), 6u) << Names(files);
    for (int i = 1; i <= 6; ++i) {
      EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(c.title), i)) == bytes[static_cast<size_t>(i - 1)]) << i;
    }
  }
}

// One set from two hosts, one busy for ever and one that serves: the busy one's pictures
// fail (its tries spent, or the host given up) without holding back the other's, which
// are saved under their places in the list.
TEST_F(QueueHuntTest, ABusyHostInASetFailsOnlyItsOwnPictures) {
  using namespace std::chrono_literals;
  const struct {
    const char* name;
    int triesPerPicture;
    std::chrono::milliseconds givesUp;
  } cases[] = {{"the tries run out", 3, 60s}, {"the host is given up", 1000, 300ms}};
  LoopbackHttpServer busy;
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartWithShortHostWaits(20ms, c.triesPerPicture, c.givesUp);
    window->RunCommand(kParallel4Command);
    const std::string prefix = "/h" + std::to_string(++run) + "/";
    std::vector<std::string> addresses;
    for (int i = 1; i <= 6; ++i) {
      const std::string target = prefix + std::to_string(i) + ".jpg";
      if (i % 2 == 1) {
        busy.Route(target, Reply::Status(503, "Retry-After: 1\r\n", "busy"));
        addresses.push_back(busy.Url(target));
      } else {
        server.Route(target, Reply::File(pictures[static_cast<size_t>(i - 1)]));
        addresses.push_back(server.Url(target));
      }
    }
    // A folder's name keeps only the title's non-ASCII characters.
    const std::wstring title = std::wstring(L"两主机") + L"一二三"[run - 1];
    StartSet(Page(4), title, addresses);
    ASSERT_TRUE(WaitForEnd(Page(4), L"提示：下载已完成！3张下载失败", std::chrono::seconds(60)));
    const QueueCounts counts = window->DownloadsOf().Counts();
    EXPECT_EQ(counts.saved, 3);
    EXPECT_EQ(counts.failed, 3);
    EXPECT_EQ(FilesIn(Folder(title)).size(), 3u) << Names(FilesIn(Folder(title)));
    for (int i = 2; i <= 6; i += 2) {
      EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(title), i)) == pictures[static_cast<size_t>(i - 1)]) << i;
    }
  }
}

// "退出" while pictures wait for a busy host and others are on their way: the next run
// saves each picture once, under its own name, and leaves no part.
TEST_F(QueueHuntTest, LeavingWhilePicturesWaitForABusyHostLosesNoneAndDoublesNone) {
  window->RunCommand(kParallel4Command);
  server.LimitRequests(1, Reply::Status(503, "Retry-After: 30\r\n", "busy"));
  std::vector<std::string> addresses;
  std::vector<std::string> bytes;
  for (int i = 1; i <= 6; ++i) {
    bytes.push_back(PictureBytes(static_cast<char>('k' + i), 20000 + 50 * i));
    server.Route("/x/" + std::to_string(i) + ".jpg", Reply::File(bytes.back()).Throttle(4000));
    addresses.push_back(server.Url("/x/" + std::to_string(i) + ".jpg"));
  }
  StartSet(Page(5), L"忙时退出", addresses);
  ASSERT_TRUE(PumpUntil([&] { return server.BusyAnswers() >= 3; }));
  ExitProgram();

  server.LimitRequests(0, Reply::Status(503));
  for (int i = 1; i <= 6; ++i)
    server.Route("/x/" + std::to_string(i) + ".jpg", Reply::File(bytes[static_cast<size_t>(i - 1)]));
  ASSERT_TRUE(SaveSetInNewRun(5, L"忙时退出", addresses));
  const std::vector<std::wstring> files = FilesIn(Folder(L"忙时退出"));
  EXPECT_EQ(files.size(), 6u) << Names(files);
  for (int i = 1; i <= 6; ++i) {
    EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(L"忙时退出"), i)) == bytes[static_cast<size_t>(i - 1)]) << i;
  }
}

// Two queued sets share a picture, from a host that serves one at a time: the first set's
// copy may wait for the host while the second set's is in flight. Each folder ends with
// its three pictures, once each, and every picture is counted.
TEST_F(QueueHuntTest, TwoSetsSharingAPictureOfABusyHostSaveItInBothFolders) {
  using namespace std::chrono_literals;
  RestartWithShortHostWaits(30ms);
  LoopbackHttpServer busy;
  busy.LimitRequests(1, Reply::Status(503, "Retry-After: 1\r\n", "busy"));
  std::vector<std::string> bytes;
  for (int i = 1; i <= 5; ++i) {
    bytes.push_back(PictureBytes(static_cast<char>('p' + i), 20000 + 50 * i));
    busy.Route("/y/" + std::to_string(i) + ".jpg", Reply::File(bytes.back()).Throttle(100000));
  }
  const auto at = [&](int i) { return busy.Url("/y/" + std::to_string(i) + ".jpg"); };
  RouteSetPage("/s/c.html", {at(1), at(2), at(3)});
  RouteSetPage("/s/d.html", {at(4), at(1), at(5)});
  CategoryPage& page = Page(3);
  ListSets(page, {{L"共用甲", server.Url("/s/c.html")}, {L"共用乙", server.Url("/s/d.html")}});
  window->RunCommand(kParallel4Command);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  ASSERT_TRUE(
      PumpUntil([&] { return !window->DownloadsOf().BatchRunning() && !transfer->Busy(); }, std::chrono::seconds(60)));
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_GT(busy.BusyAnswers(), 0);  // the host did turn pictures away
  const QueueCounts counts = window->DownloadsOf().Counts();
  EXPECT_EQ(counts.failed, 0) << StatusText();
  EXPECT_EQ(counts.saved + counts.skipped, 6) << StatusText();
  const struct {
    const wchar_t* folder;
    int pictures[3];
  } folders[] = {{L"共用甲", {1, 2, 3}}, {L"共用乙", {4, 1, 5}}};
  for (const auto& f : folders) {
    const std::vector<std::wstring> files = FilesIn(Folder(f.folder));
    EXPECT_EQ(files.size(), 3u) << Names(files);
    for (int place = 1; place <= 3; ++place) {
      EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(f.folder), place)) ==
                  bytes[static_cast<size_t>(f.pictures[place - 1] - 1)])
          << WideToGbk(f.folder) << " " << place;
    }
  }
}

// A queue of sets whose pages come from the host of their pictures, which serves two at a
// time: the next set's page, asked for while the last pictures are in flight, is waited
// for like a picture rather than the set failing.
TEST_F(QueueHuntTest, ASetPageFromABusyHostIsWaitedFor) {
  window->RunCommand(kParallel8Command);
  server.LimitRequests(2, Reply::Status(503, "Retry-After: 1\r\n", "busy"));
  std::vector<std::string> first;
  std::vector<std::string> second;
  for (int i = 1; i <= 6; ++i) {
    server.Route("/g/" + std::to_string(i) + ".jpg",
                 Reply::File(pictures[static_cast<size_t>(i - 1)]).Throttle(100000));
    (i <= 3 ? first : second).push_back(server.Url("/g/" + std::to_string(i) + ".jpg"));
  }
  RouteSetPage("/s/e.html", first);
  RouteSetPage("/s/f.html", second);
  CategoryPage& page = Page(2);
  ListSets(page, {{L"同主机甲", server.Url("/s/e.html")}, {L"同主机乙", server.Url("/s/f.html")}});
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  EXPECT_TRUE(WaitForEnd(page, L"提示：下载已完成！共2套，已下载6张", std::chrono::seconds(60)));
  EXPECT_GT(server.BusyAnswers(), 0);
}

// A host that resets every connection before it answers, several at once: each picture is
// tried as often as a busy answer allows, then fails; nothing is left in the folder.
TEST_F(QueueHuntTest, AHostThatResetsEveryConnectionFailsItsPicturesInBoundedTime) {
  using namespace std::chrono_literals;
  RestartWithShortHostWaits(20ms, 3);
  window->RunCommand(kParallel4Command);
  std::vector<std::string> addresses;
  for (int i = 1; i <= 4; ++i) {
    server.Route("/r/" + std::to_string(i) + ".jpg", Reply::Reset());
    addresses.push_back(server.Url("/r/" + std::to_string(i) + ".jpg"));
  }
  StartSet(Page(4), L"断连", addresses);
  ASSERT_TRUE(WaitForEnd(Page(4), L"提示：下载已完成！4张下载失败", std::chrono::seconds(60)));
  EXPECT_TRUE(FilesIn(Folder(L"断连")).empty()) << Names(FilesIn(Folder(L"断连")));
  for (int i = 1; i <= 4; ++i) EXPECT_GE(server.RequestsFor("/r/" + std::to_string(i) + ".jpg").size(), 3u) << i;
}

// A host that answers "503" for ever: the set ends with its pictures failed, in bounded
// time, each picture asked for as many times as its tries allow or until the host is
// given up. One picture at a time keeps the service's own way with such an answer.
TEST_F(QueueHuntTest, AHostThatIsBusyForEverFailsTheSetInBoundedTime) {
  using namespace std::chrono_literals;
  const struct {
    const char* name;
    UINT parallel;
    int triesPerPicture;
    std::chrono::milliseconds givesUp;
    int requestsPerPicture;  // 0: not a fixed number
  } cases[] = {
      {"the tries run out", kParallel4Command, 8, 60s, 8},
      {"the host is given up", kParallel4Command, 1000, 500ms, 0},
      {"one at a time", kParallel1Command, 8, 60s, 1},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartWithShortHostWaits(20ms, c.triesPerPicture, c.givesUp);
    window->RunCommand(c.parallel);
    std::vector<std::string> addresses;
    const std::string prefix = "/f" + std::to_string(++run) + "/";
    for (int i = 1; i <= 6; ++i) {
      server.Route(prefix + std::to_string(i) + ".jpg", Reply::Status(503, "Retry-After: 1\r\n", "busy"));
      addresses.push_back(server.Url(prefix + std::to_string(i) + ".jpg"));
    }
    // A folder's name keeps only the title's non-ASCII characters.
    const std::wstring title = std::wstring(L"永忙") + L"一二三"[run - 1];
    StartSet(Page(4), title, addresses);
    ASSERT_TRUE(WaitForEnd(Page(4), L"提示：下载已完成！6张下载失败", std::chrono::seconds(60)));
    EXPECT_TRUE(FilesIn(Folder(title)).empty()) << Names(FilesIn(Folder(title)));
    for (int i = 1; i <= 6; ++i) {
      const size_t asked = server.RequestsFor(prefix + std::to_string(i) + ".jpg").size();
      if (c.requestsPerPicture > 0) {
        EXPECT_EQ(asked, static_cast<size_t>(c.requestsPerPicture)) << i;
      } else {
        EXPECT_GE(asked, 1u) << i;
      }
    }
  }
}

// A continued part whose picture changed on the server (same size, other bytes).
TEST_F(QueueHuntTest, AContinuedPartWhosePictureChangedIsFetchedWhole) {
  const std::string before = PictureBytes('m', 30000);
  const std::string after = PictureBytes('n', 30000);
  server.Route("/c.jpg", Reply::File(before).HoldAfter(20000));
  CategoryPage& page = Page(6);
  StartSet(page, L"变了", {server.Url("/c.jpg")});
  ASSERT_TRUE(WaitForPartBytes(SavedFile(Folder(L"变了"), 1) + L".part"));
  Click(page.DownloadButton());
  ASSERT_TRUE(PumpUntil([&] { return !transfer->Busy(); }));
  ExitProgram();

  server.Route("/c.jpg", Reply::File(after));
  ASSERT_TRUE(SaveSetInNewRun(6, L"变了", {server.Url("/c.jpg")}));
  EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(L"变了"), 1)) == after);
  EXPECT_EQ(FilesIn(Folder(L"变了")).size(), 1u);
}

// The picture changed on the server at the same size and only near its start (a new
// header, the same tail): the repeated bytes match, and only the validator the part was
// kept with can tell. It comes whole, never the old start spliced onto the new rest.
TEST_F(QueueHuntTest, AContinuedPartWhosePictureChangedOnlyAtItsStartIsFetchedWhole) {
  const std::string before = PictureBytes('m', 30000);
  std::string after = before;
  for (size_t i = 0; i < 2000; ++i) after[i] = static_cast<char>(~after[i]);
  server.Route("/h.jpg", Reply::File(before).Validators("\"v1\"").HoldAfter(20000));
  CategoryPage& page = Page(6);
  StartSet(page, L"换头", {server.Url("/h.jpg")});
  ASSERT_TRUE(WaitForPartBytes(SavedFile(Folder(L"换头"), 1) + L".part"));
  Click(page.DownloadButton());
  ASSERT_TRUE(PumpUntil([&] { return !transfer->Busy(); }));
  ExitProgram();

  server.Route("/h.jpg", Reply::File(after).Validators("\"v2\""));
  ASSERT_TRUE(SaveSetInNewRun(6, L"换头", {server.Url("/h.jpg")}));
  EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(L"换头"), 1)) == after);
  const auto requests = server.RequestsFor("/h.jpg");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Header("If-Range"), "\"v1\"");
}

// "下载此套图" twice on the same row, then "下载本页全部套图" on the same page.
TEST_F(QueueHuntTest, TheSameSetAskedForAgainWhileQueuedIsSavedOnce) {
  CategoryPage& page = Page(0);
  ListSlowSetAndNext(page, L"一次", L"二次", 20000);
  ListView_SetItemState(page.SetList(), 0, LVIS_SELECTED, LVIS_SELECTED);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadSetCommand, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadSetCommand, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  window->RunCommand(kParallel4Command);
  window->RunCommand(kSkipSavedCommand);
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！共2套，已下载3张"));
  EXPECT_EQ(server.RequestsFor("/s/a.html").size(), 1u);
  EXPECT_EQ(server.RequestsFor("/p/2.jpg").size(), 1u);
  EXPECT_EQ(FilesIn(Folder(L"一次")).size(), 2u);
  EXPECT_TRUE(ReadFileBytes(SavedFile(Folder(L"二次"), 1)) == pictures[2]);
}

}  // namespace
}  // namespace pictavo::testing
