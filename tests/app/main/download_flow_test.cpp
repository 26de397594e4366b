// Saving sets and single pictures through the program, against a loopback server.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <future>

#include "app/download/downloads.h"
#include "app/download/folder_name.h"
#include "frame/comet_frame.h"
#include "tests/app/main/program_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "base/gbk_wide.h"
#include "base/long_path.h"

namespace pictavo::testing {
namespace {

constexpr UINT kDownloadOneCommand = 201;  // the page menu's "下载"

std::string PictureBytes(char seed, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 % 251);
  return bytes;
}

std::wstring SavedFile(const std::wstring& folder, int number) {
  return folder + L"\\转载注明出处QQ：4827163950（" + std::to_wstring(number) + L"）.jpg";
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// True once the picture's partial file has bytes: it is arriving, and a stop lets it arrive.
bool Arriving(const std::wstring& savedFile) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW((savedFile + L".part").c_str(), GetFileExInfoStandard, &data) &&
         (data.nFileSizeLow > 0 || data.nFileSizeHigh > 0);
}

class DownloadFlowTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_TRUE(server.Listening());
    for (int i = 1; i <= 5; ++i) {
      pictures.push_back(PictureBytes(static_cast<char>('a' + i), 20000 + 997 * i));
      server.Route("/p/" + std::to_string(i) + ".jpg", Reply::File(pictures.back()));
    }
    StartProgram();
  }

  std::string Address(int i) const { return server.Url("/p/" + std::to_string(i) + ".jpg"); }

  void PrepareSet(CategoryPage& page, const std::wstring& title, const std::vector<std::string>& addresses) {
    OpenSetOn(page, title, addresses);
  }

  ::testing::AssertionResult WaitForCompletion(CategoryPage& page, const std::wstring& status = L"提示：下载已完成！") {
    if (PumpUntil([&] {
          return GbkToWide(StatusText()) == status && WindowText(page.DownloadButton()) == L"开始下载" &&
                 !window->DownloadsOf().BatchRunning();
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "batch not finished: ended " << window->DownloadsOf().FinishedCount()
                                         << ", file number " << window->DownloadsOf().FileNumber() << ", status "
                                         << GbkToWide(StatusText()).size() << " chars, service busy "
                                         << transfer->Busy() << ", requests " << server.Requests().size();
  }

  LoopbackHttpServer server;
  std::vector<std::string> pictures;
};

TEST_F(DownloadFlowTest, BatchesSaveIntoTheirTitleFoldersWithRunningNumbers) {
  CategoryPage& page = Page(1);
  PrepareSet(page, L"可爱 Girl 2012", {Address(1), Address(2), Address(3)});
  Click(page.DownloadButton());
  EXPECT_EQ(WindowText(page.DownloadButton()), L"停止下载");
  ASSERT_TRUE(WaitForCompletion(page)) << GbkToWide(StatusText());
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 3);

  const std::wstring first = programDirectory.Path() + L"\\可爱";
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ReadFileBytes(SavedFile(first, i)), pictures[i - 1]) << i;

  PrepareSet(page, L"帅气 Boy", {Address(4), Address(5)});
  Click(page.DownloadButton());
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
  PrepareSet(page, L"计数", {Address(1), server.Url("/slow.jpg")});
  Click(page.DownloadButton());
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
  PrepareSet(page, L"间隔", {Address(1), Address(2), Address(3), server.Url("/slow.jpg")});
  Click(page.DownloadButton());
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
  PrepareSet(page, L"慢", {server.Url("/slow.jpg"), Address(2), Address(3)});
  Click(page.DownloadButton());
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
  PrepareSet(page, L"空", {});
  Click(page.DownloadButton());
  ASSERT_TRUE(WaitForCompletion(page));
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 0);
}

TEST_F(DownloadFlowTest, PicturesThatCannotBeSavedAreCountedAsFailed) {
  server.Route("/missing.jpg", Reply::Status(404));
  CategoryPage& page = Page(4);
  PrepareSet(page, L"跳过", {Address(1), "", "ftp://127.0.0.1/other.jpg", server.Url("/missing.jpg"), Address(2)});
  Click(page.DownloadButton());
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
  for (int n = 0; head.size() < 100 * 1024; ++n) head += "X-Filler-" + std::to_string(n) + ": " + std::string(80, 'f') + "\r\n";
  server.Route("/long-head.jpg", Reply::Raw(head + "Content-Length: 30000\r\n\r\n" + longHead));
  server.Route("/chunked.jpg", Reply::Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nchunk\r\n0\r\n\r\n"));

  CategoryPage& page = Page(5);
  PrepareSet(page, L"故障",
             {server.Url("/refuse.jpg"), server.Url("/long-head.jpg"), server.Url("/cut.jpg"), server.Url("/gone.jpg"),
              server.Url("/chunked.jpg")});
  Click(page.DownloadButton());
  ASSERT_TRUE(WaitForCompletion(page, L"提示：下载已完成！1张下载失败"));
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 4);
  const std::wstring folder = programDirectory.Path() + L"\\故障";
  EXPECT_TRUE(ReadFileBytes(SavedFile(folder, 1)) == refused);
  EXPECT_TRUE(ReadFileBytes(SavedFile(folder, 2)) == longHead);
  EXPECT_TRUE(ReadFileBytes(SavedFile(folder, 3)) == cut);
  EXPECT_FALSE(FileExists(SavedFile(folder, 4)));
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 5)), "chunk");
}

TEST_F(DownloadFlowTest, ASinglePictureThatFailsSaysSo) {
  server.Route("/missing.jpg", Reply::Status(404));
  CategoryPage& page = Page(6);
  PrepareSet(page, L"单张", {server.Url("/missing.jpg")});
  SendMessageW(page.PictureList(), LB_SETCURSEL, 0, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：下载失败" && !transfer->Busy(); }));
  EXPECT_FALSE(FileExists(SavedFile(programDirectory.Path() + L"\\单张", 1)));
}

// "开始下载" on another page adds the open set to the running queue (see the queue's tests),
// but not a second time the set the queue holds already; "下载" waits for the queue.
TEST_F(DownloadFlowTest, TheRunningSetStartedAgainFromAnotherPageIsNotQueuedTwice) {
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(15000));
  CategoryPage& first = Page(1);
  CategoryPage& second = Page(2);
  PrepareSet(first, L"第一", {server.Url("/slow.jpg"), Address(2)});
  Click(first.DownloadButton());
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

TEST_F(DownloadFlowTest, SinglePictureGoesIntoAFolderMadeSafeFromItsTitle) {
  const struct {
    std::wstring title;
    std::wstring folder;  // inside the program directory
  } cases[] = {
      {L"..\\..\\x", L".._.._x"}, {L"a/b", L"a_b"},     {L"CON", L"CON_"},
      {L"点点...", L"点点"},       {L"可爱 Girl 2012", L"可爱 Girl 2012"},
  };
  CategoryPage& page = Page(5);
  int number = 0;
  for (const auto& c : cases) {
    PrepareSet(page, c.title, {Address(1)});
    SendMessageW(page.PictureList(), LB_SETCURSEL, 0, 0);
    SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
    ++number;
    const std::wstring saved = SavedFile(programDirectory.Path() + L"\\" + c.folder, number);
    ASSERT_TRUE(PumpUntil([&] {
      return ReadFileBytes(saved) == pictures[0] && GbkToWide(StatusText()) == L"提示：已下载1张" && !transfer->Busy();
    })) << c.folder;
    TheCometFrame().SetStatusText(window->Window(), "");
  }
  // Nothing landed beside the program directory.
  EXPECT_FALSE(FileExists(programDirectory.Path() + L"\\..\\x"));

  // With no picture selected the menu item does nothing.
  SendMessageW(page.PictureList(), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(window->DownloadsOf().FileNumber(), number);
}

// The program directory's name is outside GBK (see the fixture): the renaming of an
// existing file and the partial file's rename work there too.
TEST_F(DownloadFlowTest, AnExistingFileIsKeptAndTheNewOneRenamedBesideIt) {
  CategoryPage& page = Page(6);
  const std::wstring folder = programDirectory.Path() + L"\\重名";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
  WriteFileBytes(SavedFile(folder, 1), "old");
  PrepareSet(page, L"重名", {Address(1), Address(2)});
  Click(page.DownloadButton());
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

// A set page the test holds back until it opens the gate.
class HeldSetPage {
 public:
  HeldSetPage() : opened_(gate_.get_future().share()) {}
  ~HeldSetPage() { Open(); }  // the server's threads must not wait past the test
  void Open() {
    if (!open_.exchange(true)) gate_.set_value();
  }
  // What the server's handler waits on; a copy, as the handler may outlive this object.
  std::shared_future<void> Opened() const { return opened_; }

 private:
  std::promise<void> gate_;
  std::shared_future<void> opened_;
  std::atomic<bool> open_{false};
};

std::string SetPageOf(const std::vector<std::string>& pictures) {
  std::string page;
  for (const std::string& picture : pictures) page += "<li><img src=\"/g.gif\" original=\"" + picture + "!\"></li>";
  return page;
}

// Two sets, 甲 and 乙, listed as "获取" would list them; 乙's page waits for `held`.
class PickedSetTest : public DownloadFlowTest {
 protected:
  void ListTwoSets(CategoryPage& page, HeldSetPage& held) {
    server.Route("/set/a.html", Reply::Status(200, "", SetPageOf({Address(1), Address(2)})));
    server.SetFallback([this, opened = held.Opened()](const RecordedRequest& request) {
      if (request.target != "/set/b.html") return Reply::Status(404);
      opened.wait();
      return Reply::Status(200, "", SetPageOf({Address(3)}));
    });
    window->Active().StartListing(page.Window(), server.Url("/list/"));
    page.SetRows({{L"1", L"甲 A", GbkToWide(server.Url("/set/a.html"))},
                  {L"2", L"乙 B", GbkToWide(server.Url("/set/b.html"))}});
    FocusRow(page, 0);
    ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：获取到2张照片！"; }));
  }
  int PictureItems(CategoryPage& page) { return static_cast<int>(SendMessageW(page.PictureList(), LB_GETCOUNT, 0, 0)); }
  size_t PictureRequests() {
    size_t n = 0;
    for (int i = 1; i <= 5; ++i) n += server.RequestsFor("/p/" + std::to_string(i) + ".jpg").size();
    return n;
  }
};

TEST_F(PickedSetTest, WhileTheFocusedSetsPageIsOnItsWayNothingOfTheLastSetIsSaved) {
  HeldSetPage held;
  CategoryPage& page = Page(1);
  ListTwoSets(page, held);
  FocusRow(page, 1);
  // The last set's pictures go as soon as the focus is handled; neither button nor menu
  // can take them for 乙.
  ASSERT_TRUE(PumpUntil([&] { return PictureItems(page) == 0; }));
  Click(page.DownloadButton());
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：套图还在获取中，请稍候再下载！");
  EXPECT_EQ(WindowText(page.DownloadButton()), L"开始下载");
  SendMessageW(page.PictureList(), LB_SETCURSEL, 0, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(PictureRequests(), 0u);
  EXPECT_EQ(window->DownloadsOf().FileNumber(), 0);
  EXPECT_FALSE(FileExists(programDirectory.Path() + L"\\乙"));

  held.Open();
  ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：获取到1张照片！"; }));
  Click(page.DownloadButton());
  ASSERT_TRUE(WaitForCompletion(page));
  EXPECT_EQ(ReadFileBytes(SavedFile(programDirectory.Path() + L"\\乙", 1)), pictures[2]);
  EXPECT_EQ(PictureRequests(), 1u);
}

TEST_F(PickedSetTest, ANewListingDropsTheOpenSetAndAnyLateSetPage) {
  HeldSetPage held;
  CategoryPage& page = Page(2);
  ListTwoSets(page, held);
  FocusRow(page, 1);  // 乙's page is held back
  ASSERT_TRUE(PumpUntil([&] { return PictureItems(page) == 0; }));
  Click(page.NextPageButton());
  EXPECT_EQ(PictureItems(page), 0);
  Click(page.DownloadButton());
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：请先选择一个套图！");
  EXPECT_EQ(WindowText(page.DownloadButton()), L"开始下载");

  // 乙's page arriving now belongs to no set any more.
  held.Open();
  ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("/set/b.html").empty(); }));
  PumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(PictureItems(page), 0);
  Click(page.DownloadButton());
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(PictureRequests(), 0u);
  // Nothing went into the program's own folder.
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((programDirectory.Path() + L"\\*.jpg").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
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
  PrepareSet(page, L"死", {"http://127.0.0.1:" + std::to_string(deadPort) + "/p.jpg", Address(1)});
  Click(page.DownloadButton());
  ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：第1张连接失败，正在第1次重试…"; }))
      << GbkToWide(StatusText()).size();
  Click(page.DownloadButton());
  EXPECT_EQ(WindowText(page.DownloadButton()), L"开始下载");
  // Once the cancelled picture has ended, the line no longer says it is being retried.
  ASSERT_TRUE(PumpUntil([&] { return !transfer->Busy(); }));
  EXPECT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：已下载0张"; })) << GbkToWide(StatusText()).size();

  PrepareSet(page, L"活", {Address(2), Address(3)});
  Click(page.DownloadButton());
  ASSERT_TRUE(WaitForCompletion(page)) << GbkToWide(StatusText());
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 2);
  const std::wstring folder = programDirectory.Path() + L"\\活";
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 2)), pictures[1]);
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 3)), pictures[2]);
  EXPECT_TRUE(server.RequestsFor("/p/1.jpg").empty());
}

TEST_F(DownloadFlowTest, DownloadOneWhileAPictureIsInFlightSaysSoAndTakesNothing) {
  server.Route("/stall.jpg", Reply::Stall());
  CategoryPage& page = Page(4);
  PrepareSet(page, L"忙", {server.Url("/stall.jpg"), Address(1)});
  SendMessageW(page.PictureList(), LB_SETCURSEL, 0, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  ASSERT_TRUE(PumpUntil([&] { return !server.RequestsFor("/stall.jpg").empty(); }));
  SendMessageW(page.PictureList(), LB_SETCURSEL, 1, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：正在下载，请稍后再试！");
  EXPECT_EQ(window->DownloadsOf().FileNumber(), 1);

  // A set started now does not wait an hour behind the picture that receives nothing.
  PrepareSet(page, L"后来", {Address(2)});
  Click(page.DownloadButton());
  ASSERT_TRUE(WaitForCompletion(page)) << GbkToWide(StatusText());
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 1);
  EXPECT_EQ(ReadFileBytes(SavedFile(programDirectory.Path() + L"\\后来", 2)), pictures[1]);
  EXPECT_FALSE(FileExists(SavedFile(programDirectory.Path() + L"\\忙", 1)));
  EXPECT_TRUE(server.RequestsFor("/p/1.jpg").empty());
}

// Start, stop, start... faster than any picture: the last batch saves its set whole and
// counts it; whatever the stopped ones left in the folder is whole too.
TEST_F(DownloadFlowTest, QuickStartsAndStopsEndWithTheLastBatchWholeAndCounted) {
  CategoryPage& page = Page(2);
  PrepareSet(page, L"快", {Address(1), Address(2), Address(3), Address(4), Address(5)});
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

// "下载" while a stopped batch's picture still arrives is refused without a number; once
// it has arrived (and is counted), "下载" saves.
TEST_F(DownloadFlowTest, DownloadOneAfterAStopWaitsForThePictureStillArriving) {
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(20000));
  CategoryPage& page = Page(4);
  PrepareSet(page, L"停后", {server.Url("/slow.jpg"), Address(2)});
  Click(page.DownloadButton());
  ASSERT_TRUE(PumpUntil([&] { return Arriving(SavedFile(programDirectory.Path() + L"\\停后", 1)); }));
  Click(page.DownloadButton());
  SendMessageW(page.PictureList(), LB_SETCURSEL, 1, 0);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：正在下载，请稍后再试！");
  EXPECT_EQ(window->DownloadsOf().FileNumber(), 1);
  const std::wstring folder = programDirectory.Path() + L"\\停后";
  ASSERT_TRUE(PumpUntil([&] { return !transfer->Busy() && GbkToWide(StatusText()) == L"提示：已下载1张"; }));
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 1)), pictures[0]);
  PumpFor(std::chrono::milliseconds(100));
  SendMessageW(page.Window(), WM_COMMAND, kDownloadOneCommand, 0);
  ASSERT_TRUE(PumpUntil([&] { return FileExists(SavedFile(folder, 2)) && !transfer->Busy(); }));
  EXPECT_EQ(ReadFileBytes(SavedFile(folder, 2)), pictures[1]);
  EXPECT_EQ(window->DownloadsOf().FinishedCount(), 1);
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
    PrepareSet(page, title, {Address(1), Address(2)});
    Click(page.DownloadButton());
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
