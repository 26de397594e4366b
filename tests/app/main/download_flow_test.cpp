// Saving sets through the program, against a loopback server.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "app/download/downloads.h"
#include "base/gbk_wide.h"
#include "base/long_path.h"
#include "tests/app/main/download_flow_fixture.h"

namespace pictavo::testing {
namespace {

TEST_F(DownloadFlowTest, BatchesSaveIntoTheirTitleFoldersWithRunningNumbers) {
  CategoryPage& page = Page(1);
  StartSet(page, L"可爱 Girl 2012", {Address(1), Address(2), Address(3)});
  EXPECT_EQ(WindowText(page.DownloadButton()), L"停止下载");
  ASSERT_TRUE(WaitForCompletion(page)) << GbkToWide(StatusText());
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 3);

  const std::wstring first = programDirectory.Path() + L"\\可爱";
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ReadFileBytes(SavedFile(first, i)), pictures[i - 1]) << i;

  StartSet(page, L"帅气 Boy", {Address(4), Address(5)});
  ASSERT_TRUE(WaitForCompletion(page));
  const std::wstring second = programDirectory.Path() + L"\\帅气";
  EXPECT_EQ(ReadFileBytes(SavedFile(second, 4)), pictures[3]);
  EXPECT_EQ(ReadFileBytes(SavedFile(second, 5)), pictures[4]);
  EXPECT_FALSE(FileExists(SavedFile(second, 1)));
  EXPECT_EQ(window->DownloadsOf().FileNumber(), 5);
}

TEST_F(DownloadFlowTest, EachEndedPictureIsCountedInTheStatusLine) {
  server.Route("/slow.jpg", Reply::File(pictures[1]).Throttle(15000));  // well over a second
  CategoryPage& page = Page(0);
  StartSet(page, L"计数", {Address(1), server.Url("/slow.jpg")});
  // While the second picture is still on its way, the first one has been counted.
  ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：已下载1张"; }));
  EXPECT_TRUE(window->DownloadsOf().BatchRunning());
  ASSERT_TRUE(WaitForCompletion(page));
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 2);
}

TEST_F(DownloadFlowTest, CountsFasterThanTheStatusSpacingWaitAndTheLatestIsShown) {
  StopProgram();
  StartProgram([](MainWindowSetup& setup) { setup.statusCountSpacing = std::chrono::seconds(2); });
  server.Route("/slow.jpg", Reply::File(pictures[3]).Throttle(5000));  // about five seconds
  CategoryPage& page = Page(0);
  StartSet(page, L"间隔", {Address(1), Address(2), Address(3), server.Url("/slow.jpg")});
  // The first count shows at once; the next two come well within the spacing and wait.
  ASSERT_TRUE(PumpUntil([&] { return Arriving(SavedFile(programDirectory.Path() + L"\\间隔", 4)); }));
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：已下载1张");
  // The latest is shown when its time comes, while the slow picture still arrives.
  ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：已下载3张"; }));
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 3);
  ASSERT_TRUE(WaitForCompletion(page));
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 4);
}

TEST_F(DownloadFlowTest, StopEndsTheBatchAtOnceButThePictureInProgressArrives) {
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(12000));  // about two seconds
  CategoryPage& page = Page(2);
  StartSet(page, L"慢", {server.Url("/slow.jpg"), Address(2), Address(3)});
  ASSERT_TRUE(PumpUntil([&] { return Arriving(SavedFile(programDirectory.Path() + L"\\慢", 1)); }));
  Click(page.DownloadButton());
  EXPECT_EQ(WindowText(page.DownloadButton()), L"开始下载");
  EXPECT_FALSE(window->DownloadsOf().BatchRunning());

  ASSERT_TRUE(PumpUntil([&] { return window->DownloadsOf().FinishedCount() == 1; }));
  EXPECT_EQ(ReadFileBytes(SavedFile(programDirectory.Path() + L"\\慢", 1)), pictures[0]);
  PumpFor(std::chrono::milliseconds(800));
  EXPECT_TRUE(server.RequestsFor("/p/2.jpg").empty());
  EXPECT_TRUE(server.RequestsFor("/p/3.jpg").empty());
  EXPECT_NE(GbkToWide(StatusText()), L"提示：下载已完成！");
}

TEST_F(DownloadFlowTest, EmptyPictureListCompletesAtOnce) {
  CategoryPage& page = Page(3);
  StartSet(page, L"空", {});
  ASSERT_TRUE(WaitForCompletion(page));
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 0);
}

TEST_F(DownloadFlowTest, PicturesThatCannotBeSavedAreCountedAsFailed) {
  server.Route("/missing.jpg", Reply::Status(404));
  CategoryPage& page = Page(4);
  StartSet(page, L"跳过", {Address(1), "", "ftp://127.0.0.1/other.jpg", server.Url("/missing.jpg"), Address(2)});
  ASSERT_TRUE(WaitForCompletion(page, L"提示：下载已完成！3张下载失败"));
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 2);
  const std::wstring folder = programDirectory.Path() + L"\\跳过";
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 1)), pictures[0]);
  EXPECT_FALSE(FileExists(SavedFile(folder, 4)));
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 5)), pictures[1]);
}

// Pictures from a server that misbehaves in ordinary ways are all saved whole, and the
// one that cannot be had is counted as failed.
TEST_F(DownloadFlowTest, ASetFromAMisbehavingServerSavesWhatCanBeHad) {
  const std::string refused = PictureBytes('r', 150 * 1024);
  const std::string longHead = PictureBytes('h', 30000);
  const std::string cut = PictureBytes('c', 50000);
  std::atomic<int> cutCalls{0};
  server.SetFallback([&](const RecordedRequest& request) {
    if (request.target == "/refuse.jpg") {
      return request.rangeStart ? Reply::Status(403, "", "no ranges") : Reply::File(refused);
    }
    if (request.target == "/cut.jpg" && cutCalls++ == 0) {
      return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: 50000\r\n\r\n" + cut.substr(0, 7000));
    }
    if (request.target == "/cut.jpg") return Reply::File(cut);
    return Reply::Status(404);
  });
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (int n = 0; head.size() < 100 * 1024; ++n)
    head += "X-Filler-" + std::to_string(n) + ": " + std::string(80, 'f') + "\r\n";
  server.Route("/long-head.jpg", Reply::Raw(head + "Content-Length: 30000\r\n\r\n" + longHead));
  server.Route("/chunked.jpg",
               Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nchunk\r\n0\r\n\r\n"));

  CategoryPage& page = Page(5);
  StartSet(page, L"故障",
           {server.Url("/refuse.jpg"), server.Url("/long-head.jpg"), server.Url("/cut.jpg"), server.Url("/gone.jpg"),
            server.Url("/chunked.jpg")});
  ASSERT_TRUE(WaitForCompletion(page, L"提示：下载已完成！1张下载失败"));
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 4);
  const std::wstring folder = programDirectory.Path() + L"\\故障";
  EXPECT_TRUE(ReadFileBytes(SavedFile(folder, 1)) == refused);
  EXPECT_TRUE(ReadFileBytes(SavedFile(folder, 2)) == longHead);
  EXPECT_TRUE(ReadFileBytes(SavedFile(folder, 3)) == cut);
  EXPECT_FALSE(FileExists(SavedFile(folder, 4)));
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 5)), "chunk");
}

// "开始下载" on another page adds the open set to the running queue (see the queue's tests),
// but not a second time the set the queue holds already; "下载" waits for the queue.
TEST_F(DownloadFlowTest, TheRunningSetStartedAgainFromAnotherPageIsNotQueuedTwice) {
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(15000));
  CategoryPage& first = Page(1);
  CategoryPage& second = Page(2);
  StartSet(first, L"第一", {server.Url("/slow.jpg"), Address(2)});
  ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("/slow.jpg").empty(); }));

  Click(second.DownloadButton());
  EXPECT_EQ(WindowText(second.DownloadButton()), L"开始下载");
  SendMessageW(second.PictureList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GbkToWide(Address(3)).c_str()));
  SendMessageW(second.PictureList(), LB_SETCURSEL, 0, 0);
  SendMessageW(second.Window(), WM_COMMAND, kDownloadOneCommand, 0);  // refused too

  ASSERT_TRUE(WaitForCompletion(first));
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 2);
  const std::wstring folder = programDirectory.Path() + L"\\第一";
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 1)), pictures[0]);
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 2)), pictures[1]);
  EXPECT_TRUE(server.RequestsFor("/p/3.jpg").empty());
}

// The program directory's name is outside GBK (see the fixture): the renaming of an
// existing file and the partial file's rename work there too.
TEST_F(DownloadFlowTest, AnExistingFileIsKeptAndTheNewOneRenamedBesideIt) {
  CategoryPage& page = Page(6);
  const std::wstring folder = programDirectory.Path() + L"\\重名";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
  WriteFileBytes(SavedFile(folder, 1), "old");
  StartSet(page, L"重名", {Address(1), Address(2)});
  ASSERT_TRUE(WaitForCompletion(page));
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 1)), "old");
  EXPECT_EQ(ReadFileBytes(folder + L"\\转载注明出处QQ：4827163950（1）(1).jpg"), pictures[0]);
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 2)), pictures[1]);
  // Nothing else, no partial file, is left in the folder.
  struct FindCloser {
    void operator()(HANDLE search) const { FindClose(search); }
  };
  int files = 0;
  WIN32_FIND_DATAW found{};
  const HANDLE first = FindFirstFileW((folder + L"\\*").c_str(), &found);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  const std::unique_ptr<void, FindCloser> search(first);
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
  } while (FindNextFileW(first, &found));
  EXPECT_EQ(files, 3);
}

// A picture whose host takes no connection is retried for an hour: "停止下载" ends it, the
// status line says what is going on meanwhile, and the next set is saved at once.
TEST_F(DownloadFlowTest, StopCancelsAPictureWaitingForADeadHostAndTheNextSetSaves) {
  int deadPort = 0;
  {
    LoopbackHttpServer gone;
    deadPort = gone.Port();
  }
  CategoryPage& page = Page(3);
  StartSet(page, L"死", {"http://127.0.0.1:" + std::to_string(deadPort) + "/p.jpg", Address(1)});
  ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：第1张连接失败，正在第1次重试…"; }))
      << GbkToWide(StatusText()).size();
  Click(page.DownloadButton());
  EXPECT_EQ(WindowText(page.DownloadButton()), L"开始下载");
  // Once the cancelled picture has ended, the line no longer says it is being retried.
  ASSERT_TRUE(PumpUntil([&] { return !transfer->Busy(); }));
  EXPECT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：已下载0张"; }))
      << GbkToWide(StatusText()).size();

  StartSet(page, L"活", {Address(2), Address(3)});
  ASSERT_TRUE(WaitForCompletion(page)) << GbkToWide(StatusText());
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 2);
  const std::wstring folder = programDirectory.Path() + L"\\活";
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 2)), pictures[1]);
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 3)), pictures[2]);
  EXPECT_TRUE(server.RequestsFor("/p/1.jpg").empty());
}

// Start, stop, start... faster than any picture: the last batch saves its set whole and
// counts it; whatever the stopped ones left in the folder is whole too.
TEST_F(DownloadFlowTest, QuickStartsAndStopsEndWithTheLastBatchWholeAndCounted) {
  CategoryPage& page = Page(2);
  OpenSetOn(page, L"快", {Address(1), Address(2), Address(3), Address(4), Address(5)});
  for (int i = 0; i < 4; ++i) {
    Click(page.DownloadButton());
    Click(page.DownloadButton());
    if (i % 2) PumpFor(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(WindowText(page.DownloadButton()), L"开始下载");
  Click(page.DownloadButton());
  ASSERT_TRUE(WaitForCompletion(page)) << GbkToWide(StatusText());
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 5);
  const int last = window->DownloadsOf().FileNumber();
  const std::wstring folder = programDirectory.Path() + L"\\快";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadFileBytes(SavedFile(folder, last - 4 + i)), pictures[i]) << i;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string bytes = ReadFileBytes(folder + L"\\" + found.cFileName);
    EXPECT_NE(std::find(pictures.begin(), pictures.end(), bytes), pictures.end()) << WideToGbk(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// The one folder inside `directory` (the set's), or "" when there is not exactly one.
std::wstring OnlyFolderIn(const std::wstring& directory) {
  std::vector<std::wstring> folders;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(LongPathForm(directory + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != L'.') {
      folders.push_back(found.cFileName);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return folders.size() == 1 ? folders.front() : std::wstring();
}

// A 300-character title makes a name longer than one folder name may be; a deep program
// folder leaves little room for the path. The set is still saved, under its title's start.
TEST_F(DownloadFlowTest, ALongTitleFromADeepProgramFolderStillSavesTheSet) {
  std::wstring title;
  for (int i = 0; i < 300; ++i) title += (i % 2 ? L"长" : L"名");
  const std::wstring middle = programDirectory.Path() + L"\\" + std::wstring(110, L'd');
  const std::wstring deep = middle + L"\\" + std::wstring(110, L'e');
  TempFolder secondSettings;  // a record of its own: the first run's pictures are not skipped
  for (const std::wstring& directory : {programDirectory.Path(), deep}) {
    SCOPED_TRACE(directory.size());
    if (directory == deep) {
      ASSERT_TRUE(CreateDirectoryW(LongPathForm(middle).c_str(), nullptr));
      ASSERT_TRUE(CreateDirectoryW(LongPathForm(deep).c_str(), nullptr));
    }
    StopProgram();
    StartProgram([&](MainWindowSetup& setup) {
      setup.programDirectory = directory;
      if (directory == deep) setup.systemDirectory = secondSettings.Path();
    });
    CategoryPage& page = Page(1);
    StartSet(page, title, {Address(1), Address(2)});
    ASSERT_TRUE(WaitForCompletion(page)) << GbkToWide(StatusText());
    const std::wstring folder = OnlyFolderIn(directory);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(title.compare(0, folder.size(), folder), 0);
    EXPECT_GE(folder.size(), 16u);
    EXPECT_EQ(ReadFileBytes(LongPathForm(SavedFile(directory + L"\\" + folder, 1))), pictures[0]);
    EXPECT_EQ(ReadFileBytes(LongPathForm(SavedFile(directory + L"\\" + folder, 2))), pictures[1]);
  }
}

}  // namespace
}  // namespace pictavo::testing
