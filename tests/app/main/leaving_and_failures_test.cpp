// Browsing when fetches fail or hang, when no thread can be started, and "退出" while
// fetches and a batch are under way. The fetchers are stand-ins the test holds back.

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/browse/category_browser.h"
#include "app/main/main_menu.h"
#include "app/pages/preview_box.h"
#include "tests/app/main/program_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "web/request/web_fetch.h"
#include "base/gbk_wide.h"

namespace pictavo::testing {
namespace {

const std::string kStart = "\xC5\xF6\xC5\xF6\xD4\xCB\xC6\xF8";  // 碰碰运气
// A hex escape runs on for as long as hex digits follow, so the character after the last one
// matters: '<' ends it, while a letter from a to f would be taken into it.
const std::string kEnd = "<h5>\xB7\xD6\xCF\xED</h5>";           // <h5>分享</h5>

// The links are relative, /s/1.html up to /s/<sets>.html, so the full address in a row shows that
// the page's own server was put in front.
std::string ListPage(int sets) {
  std::string page = kStart;
  for (int i = 1; i <= sets; ++i) {
    page += "<div><h5><a href=\"/s/" + std::to_string(i) + ".html\" target=\"_blank\">set " + std::to_string(i) +
            "</a></h5></div>\n";
  }
  return page + kEnd;
}

// The picture's address stands in "original", while "src" is the same for every item. The one use
// here is as the body of a 404 answer, so nothing is fetched from these addresses.
std::string SetPage(int pictures) {
  std::string page;
  for (int i = 1; i <= pictures; ++i) {
    page += "<li><img src=\"/g.gif\" original=\"http://h/p/" + std::to_string(i) + ".bmp!\"></li>";
  }
  return page;
}

// A 2 x 2 BMP file, a picture any decoder reads.
std::string TinyBmp() {
  std::string file = "BM";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) file += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto put16 = [&](uint16_t v) {
    file += static_cast<char>(v & 0xFF);
    file += static_cast<char>(v >> 8);
  };
  put32(54 + 16);
  put32(0);
  put32(54);
  put32(40);
  put32(2);
  put32(2);
  put16(1);
  put16(24);
  put32(0);
  put32(16);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  file += std::string(16, '\x40');
  return file;
}

// A gate the stand-in fetchers wait at until the test opens it.
class Gate {
 public:
  // Blocks the calling worker until Open. The count goes up under the lock before the wait begins,
  // so a test that sees Waiting() reach 2 knows two fetches are under way and neither has
  // returned.
  void Wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    // The predicate is checked before sleeping, so a fetch that comes after Open passes straight
    // through, and a spurious wake-up does not let one out early.
    changed_.wait(lock, [&] { return open_; });
    --waiting_;
  }
  // Releases every waiting fetch at once. The gate does not close again, so a test that needs a
  // second hold needs a second Gate.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

// Each test starts the program itself, because the fetchers and the thread starter have to be in
// the setup before the window exists.
class LeavingAndFailuresTest : public ProgramTest {
 protected:
  std::wstring Status() { return GbkToWide(StatusText()); }
  void SelectPicture(CategoryPage& page, int index) {
    // LB_SETCURSEL sends no notification to the parent, so the LBN_SELCHANGE a user's click would
    // cause is sent by hand; without it the page would not learn of the new selection.
    SendMessageW(page.PictureList(), LB_SETCURSEL, index, 0);
    SendMessageW(page.Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(page.PictureList()), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(page.PictureList()));
  }
  // "退出" as the program takes it: the menu command, then what the program does once its
  // message loop has ended.
  void ExitAsTheProgramDoes() {
    window->RunCommand(kExitCommand);
    // The browser is reached through the window, so it has to be stopped before StopProgram, after
    // which `window` is null. Fetches held at a closed gate cannot end within these 200 ms, so the
    // tests also cover an exit with workers left over.
    window->Browser().Stop(std::chrono::milliseconds(200));
    StopProgram();
  }
};

TEST_F(LeavingAndFailuresTest, AFailedFetchSaysSoWhileAnEmptyAnswerKeepsItsMessage) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Listening());
  server.Route("/empty/", Reply::Status(200, "", ""));
  server.Route("/missing/", Reply::Status(404, "", ListPage(3)));
  server.Route("/broken/", Reply::Status(500, "", ListPage(3)));
  server.Route("/self/", Reply::Status(302, "Location: /self/\r\n"));
  server.Route("/set-empty.html", Reply::Status(200, "", ""));
  server.Route("/set-gone.html", Reply::Status(404, "", SetPage(2)));
  int port = 0;
  {
    LoopbackHttpServer gone;
    port = gone.Port();
  }
  const std::string nobody = "http://127.0.0.1:" + std::to_string(port);
  const struct {
    const char* name;
    std::string base;
    std::wstring status;
  } lists[] = {
      {"empty page", server.Url("/empty/"), L"提示：当前为第1页！"},
      {"not found", server.Url("/missing/"), L"提示：获取失败！"},
      {"server error", server.Url("/broken/"), L"提示：获取失败！"},
      {"redirects without end", server.Url("/self/"), L"提示：获取失败！"},
      {"no answer", nobody + "/", L"提示：获取失败！"},
  };
  StartProgram();
  for (const auto& c : lists) {
    SCOPED_TRACE(c.name);
    CategoryPage page(L"t", c.base, {});
    window->Browser().OnFetch(page);
    EXPECT_TRUE(PumpUntil([&] { return window->Browser().RunningWorkers() == 0; }));
    PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(Rows(page), 0);
  }
  EXPECT_LE(server.RequestsFor("/self/").size(), 11u);

  // A set page: the same rule.
  const struct {
    const char* name;
    std::string address;
    std::wstring status;
  } sets[] = {
      {"set without pictures", server.Url("/set-empty.html"), L"提示：获取到0张照片！"},
      {"set not found", server.Url("/set-gone.html"), L"提示：获取失败！"},
  };
  for (const auto& c : sets) {
    SCOPED_TRACE(c.name);
    CategoryPage& page = Page(0);
    window->Active().StartListing(page.Window(), "http://x/");
    page.SetListedSets({{"set", c.address}});
    FocusRow(page, 0);
    EXPECT_TRUE(PumpUntil([&] { return Status() == c.status; })) << GbkToWide(StatusText());
    EXPECT_EQ(SendMessageW(page.PictureList(), LB_GETCOUNT, 0, 0), 0);
  }
}

TEST_F(LeavingAndFailuresTest, APageOfFiveThousandSetsGoesInWhole) {
  const std::string big = ListPage(5000);
  StartProgram([&](MainWindowSetup& setup) {
    // The text is captured by value, so the fetcher owns its copy and does not depend on the
    // test's local variable.
    setup.browser.fetchText = [big](const std::string&) { return std::optional<std::string>(big); };
  });
  CategoryPage& page = Page(0);
  Click(page.FetchButton());
  ASSERT_TRUE(PumpUntil([&] { return Rows(page) == 5000; }));
  EXPECT_EQ(ListViewCell(page.SetList(), 0, 0), L"1");
  EXPECT_EQ(ListViewCell(page.SetList(), 4999, 0), L"5000");
  EXPECT_EQ(ListViewCell(page.SetList(), 4999, 1), L"set 5000");
  EXPECT_EQ(ListViewCell(page.SetList(), 4999, 2), L"http://127.0.0.1:1/s/5000.html");
  // The next page replaces every row and leaves nothing selected.
  FocusRow(page, 4999);
  Click(page.NextPageButton());
  // Both pages have 5000 rows, so the count cannot show that the second one has arrived; the lost
  // selection can.
  EXPECT_TRUE(PumpUntil([&] { return ListView_GetNextItem(page.SetList(), -1, LVNI_SELECTED) == -1; }));
  EXPECT_EQ(Rows(page), 5000);
}

TEST_F(LeavingAndFailuresTest, APreviewOnOnePageIsNotMadeStaleByAnotherPage) {
  Gate gate;
  const std::string picture = TinyBmp();
  StartProgram([&](MainWindowSetup& setup) {
    setup.browser.fetchBytes = [&gate, picture](const std::string&) {
      gate.Wait();
      return std::optional<Bytes>(picture);
    };
  });
  CategoryPage& first = Page(0);
  CategoryPage& second = Page(1);
  for (CategoryPage* page : {&first, &second}) {
    SendMessageW(page->PictureList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"http://h/p/1.bmp"));
  }
  SelectPicture(first, 0);
  SelectPicture(second, 0);
  ASSERT_TRUE(PumpUntil([&] { return gate.Waiting() == 2; }));
  gate.Open();
  EXPECT_TRUE(
      PumpUntil([&] { return PreviewHasPicture(first.PreviewBox()) && PreviewHasPicture(second.PreviewBox()); }));
}

TEST_F(LeavingAndFailuresTest, AThreadThatCannotStartLeavesThePageUsableAndSaysSo) {
  std::atomic<bool> refuse{false};
  StartProgram([&](MainWindowSetup& setup) {
    setup.browser.fetchText = [](const std::string&) { return std::optional<std::string>(ListPage(3)); };
    setup.browser.startThread = [&refuse](std::function<void()> run) {
      // This is the exception std::thread itself throws when the system has no thread to give, so
      // the browser meets the failure in its real form.
      if (refuse) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      std::thread(std::move(run)).detach();
    };
  });
  CategoryPage& page = Page(0);
  Click(page.FetchButton());
  ASSERT_TRUE(PumpUntil([&] { return Rows(page) == 3; }));

  refuse = true;
  const std::wstring cannot = GbkToWide(CannotStartMessage());
  Click(page.NextPageButton());
  // Checked without pumping: the refusal must be told within the click itself, since no worker
  // exists that could report later.
  EXPECT_EQ(Status(), cannot);
  EXPECT_EQ(window->Active().Get().pageNumber, 1);  // still on the page it shows
  EXPECT_FALSE(IsWindowEnabled(page.PrevPageButton()));
  Click(page.FetchButton());
  EXPECT_EQ(Status(), cannot);
  FocusRow(page, 0);
  PumpFor(std::chrono::milliseconds(50));
  // Focusing a row wants a worker as well. The pump gives any late message the chance to overwrite
  // the text before it is compared.
  EXPECT_EQ(Status(), cannot);

  refuse = false;
  // The refused click left the page number at 1, so the same click now leads to page 2 and not to
  // page 3.
  Click(page.NextPageButton());
  EXPECT_EQ(Status(), L"提示：当前为第2页！");
  EXPECT_TRUE(IsWindowEnabled(page.PrevPageButton()));
}

TEST_F(LeavingAndFailuresTest, ExitDuringASlowListFetchAndASlowPreviewLeavesTheWorkersNothingToTouch) {
  Gate gate;
  std::atomic<int> fetches{0};
  StartProgram([&](MainWindowSetup& setup) {
    setup.browser.fetchText = [&](const std::string&) {
      ++fetches;
      gate.Wait();
      return std::optional<std::string>(ListPage(3));
    };
    setup.browser.fetchBytes = [&](const std::string&) {
      gate.Wait();
      return std::optional<Bytes>(TinyBmp());
    };
  });
  CategoryPage& page = Page(0);
  SendMessageW(page.PictureList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"http://h/p/1.bmp"));
  SelectPicture(page, 0);
  Click(page.FetchButton());
  // One list fetch and one preview fetch hang at the same gate, so the exit meets both kinds of
  // worker.
  ASSERT_TRUE(PumpUntil([&] { return gate.Waiting() == 2; }));

  // The browser outlives nothing: the window and its pages are gone while the fetches hang.
  ExitAsTheProgramDoes();
  ASSERT_EQ(window, nullptr);
  // A new window in the same process must not get the late rows either.
  StartProgram();
  CategoryPage& fresh = Page(0);
  // The gate opens only after the new window exists, so late results have a live window they could
  // wrongly reach. The pump then gives them time to arrive before the page is found empty.
  gate.Open();
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(Rows(fresh), 0);
  EXPECT_FALSE(PreviewHasPicture(fresh.PreviewBox()));
  EXPECT_EQ(fetches.load(), 1);
}

// The stalled reply keeps the picture unfinished, and the exit begins only once the server has
// seen the request, so the batch is certain to be caught in the middle.
TEST_F(LeavingAndFailuresTest, ExitDuringABatchEndsItWithoutAPartialFileUnderAFinalName) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Listening());
  server.Route("/p/1.jpg", Reply::Stall());
  StartProgram();
  CategoryPage& page = Page(0);
  StartSet(page, L"slow", {server.Url("/p/1.jpg")});
  ASSERT_TRUE(PumpUntil([&] { return server.RequestsFor("/p/1.jpg").size() >= 1; }));
  ExitAsTheProgramDoes();
  // The fixture's hold on the transfer outlasts the window, so it is let go separately, before the
  // folders are searched.
  transfer.reset();
  // Whatever folder the set got, no picture file of its own name is left.
  std::vector<std::wstring> left;
  WIN32_FIND_DATAW folder{};
  HANDLE folders = FindFirstFileW((programDirectory.Path() + L"\\*").c_str(), &folder);
  ASSERT_NE(folders, INVALID_HANDLE_VALUE);
  do {
    // Inside do-while, `continue` goes to the FindNextFileW condition, so skipping an entry still
    // moves the search on.
    if (!(folder.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || folder.cFileName[0] == L'.') continue;
    WIN32_FIND_DATAW file{};
    // The pattern matches final names only; a file ending in .jpg.part is not counted.
    HANDLE files = FindFirstFileW((programDirectory.Path() + L"\\" + folder.cFileName + L"\\*.jpg").c_str(), &file);
    if (files == INVALID_HANDLE_VALUE) continue;
    do left.push_back(file.cFileName);
    while (FindNextFileW(files, &file));
    FindClose(files);
  } while (FindNextFileW(folders, &folder));
  FindClose(folders);
  // The message is evaluated only when the expectation fails, and then the list has a first
  // element.
  EXPECT_TRUE(left.empty()) << WideToGbk(left.front());
}

}  // namespace
}  // namespace pictavo::testing

namespace pictavo::testing {
namespace {

// A server that accepts and never answers is told as failed once the fetch's time limit has
// passed (30 s in the program, short here): the list says "获取失败", the preview is
// emptied, and the next "获取" of the same page fills it. A picture whose header claims
// 60000 x 60000 pixels empties the preview too.
TEST_F(LeavingAndFailuresTest, ASilentServerIsToldAsFailedAndTheNextFetchWorks) {
  using namespace std::chrono_literals;
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Listening());
  std::atomic<int> listAsked{0};
  server.SetFallback([&](const RecordedRequest& request) {
    if (request.target == "/list/" && ++listAsked > 1) return Reply::Status(200, "", ListPage(3));
    return Reply::Stall();
  });
  // A JPEG's start, a frame header of 60000 x 60000 pixels and its end.
  const Bytes bomb("\xFF\xD8\xFF\xC0\x00\x11\x08\xEA\x60\xEA\x60\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 23);
  server.Route("/bomb.jpg", Reply::Status(200, "", bomb));
  server.Route("/tiny.bmp", Reply::Status(200, "", TinyBmp()));
  const WebTimeLimits limits{.connect = 2s, .send = 2s, .receive = 300ms};
  StartProgram([&](MainWindowSetup& setup) {
    setup.browser.fetchText = [limits](const std::string& url) { return WebFetchPage(url, limits); };
    setup.browser.fetchBytes = [limits](const std::string& url) { return WebFetchPageBytes(url, limits); };
  });

  CategoryPage page(L"t", server.Url("/list/"), {});
  window->Browser().OnFetch(page);
  EXPECT_TRUE(PumpUntil([&] { return Status() == L"提示：获取失败！"; })) << Status();
  EXPECT_EQ(Rows(page), 0);
  window->Browser().OnFetch(page);
  EXPECT_TRUE(PumpUntil([&] { return Rows(page) == 3; }));

  CategoryPage& shown = Page(0);
  for (const char* path : {"/tiny.bmp", "/silent.jpg", "/bomb.jpg"}) {
    SendMessageW(shown.PictureList(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(GbkToWide(server.Url(path)).c_str()));
  }
  // Each failure replaces a picture that was shown.
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    SelectPicture(shown, 0);
    ASSERT_TRUE(PumpUntil([&] { return PreviewHasPicture(shown.PreviewBox()); }));
    SelectPicture(shown, failing);
    EXPECT_TRUE(PumpUntil([&] { return !PreviewHasPicture(shown.PreviewBox()); }));
  }
}

}  // namespace
}  // namespace pictavo::testing
