/*
 * Serves made-up list and set pages from the loopback server and runs the download queue against
 * them. A test routes the pages, lists their sets on a category page, starts the queue and lets
 * WaitForEnd pump messages until it is over. SaveSetInNewRun, Leave and ExitProgram cover
 * restarts, in which the temporary folders carry saved files from one window to the next.
 */
#include "tests/app/main/queue_fixture.h"

#include <algorithm>

#include "app/main/main_menu.h"
#include "base/gbk_wide.h"

namespace pictavo::testing {

// A folder that does not exist gives an empty list. Sorting makes the result independent of the
// order in which the file system reports the names.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsPart(const std::wstring& name) { return name.find(L".part") != std::wstring::npos; }

std::string Names(const std::vector<std::wstring>& names) {
  std::string all;
  for (const std::wstring& name : names) all += WideToGbk(name) + " | ";
  return all;
}

void QueueTest::RouteSetPage(const std::string& target, const std::vector<std::string>& addresses) {
  std::string page = "<ul>";
  // Each address is followed by an exclamation mark inside the attribute. Without addresses the
  // loop adds nothing, and the empty list serves as a set without pictures.
  for (const std::string& address : addresses) page += "<li><img src=\"t.jpg\" original=\"" + address + "!\"></li>";
  server.Route(target, Reply::Status(200, "Content-Type: text/html\r\n", page + "</ul>"));
}

void QueueTest::ListSets(CategoryPage& page, const std::vector<std::pair<std::wstring, std::string>>& sets) {
  std::vector<CategoryPage::SetListEntry> listed;
  for (const auto& [title, address] : sets) listed.push_back({WideToGbk(title), address});
  page.SetListedSets(std::move(listed));
}

void QueueTest::RouteListPage(const std::string& target, const std::vector<std::pair<std::wstring, int>>& sets) {
  std::string page = "\xC5\xF6\xC5\xF6\xD4\xCB\xC6\xF8";  // 碰碰运气, where the list begins
  for (const auto& [title, k] : sets) {
    page += "<div class=\"item\"><h5><a href=\"/s/" + std::to_string(k) + ".html\" target=\"_blank\">" +
            WideToGbk(title) + "</a></h5></div>\n";
  }
  page += "<h5>\xB7\xD6\xCF\xED</h5>";  // <h5>分享</h5>, where it ends
  server.Route(target, Reply::Status(200, "Content-Type: text/html\r\n", page));
}

void QueueTest::ListSlowSetAndNext(CategoryPage& page, const std::wstring& slow, const std::wstring& next,
                                   int bytesPerSecond) {
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(bytesPerSecond));
  RouteSetPage("/s/a.html", {server.Url("/slow.jpg"), Address(2)});
  RouteSetPage("/s/b.html", {Address(3)});
  ListSets(page, {{slow, server.Url("/s/a.html")}, {next, server.Url("/s/b.html")}});
}

::testing::AssertionResult QueueTest::WaitForEnd(CategoryPage& page, const std::wstring& status,
                                                 std::chrono::milliseconds limit) {
  // The status alone may be left from an earlier queue that ended with the same words, so the
  // button and the batch have to agree with it.
  if (PumpUntil(
          [&] {
            return GbkToWide(StatusText()) == status && WindowText(page.DownloadButton()) == L"开始下载" &&
                   !window->DownloadsOf().BatchRunning();
          },
          limit)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "status \"" << StatusText() << "\", running "
                                       << window->DownloadsOf().BatchRunning();
}

::testing::AssertionResult QueueTest::SaveSetInNewRun(size_t index, const std::wstring& title,
                                                      const std::vector<std::string>& addresses,
                                                      const std::wstring& status) {
  StartProgram();
  // The page is looked up after StartProgram, since the pages belong to the new window.
  StartSet(Page(index), title, addresses);
  return WaitForEnd(Page(index), status);
}

void QueueTest::Leave() {
  window->RunCommand(kExitCommand);
  window->DownloadsOf().Shutdown();
}

// The service goes before the window here, the reverse of TearDown, so Leave has to shut the
// downloads down first. StopProgram returns early once the window is gone, so WM_QUIT is drained
// here.
void QueueTest::ExitProgram() {
  Leave();
  transfer.reset();
  window.reset();
  MSG quit;
  while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  transfer = std::make_unique<TransferService>();
}

// A part file that exists but is still empty does not count. The answer is false once PumpUntil's
// default limit has passed.
bool QueueTest::WaitForPartBytes(const std::wstring& part) {
  return PumpUntil([&] { return SizeOf(part) > 0; });
}

std::wstring QueueTest::Folder(const std::wstring& name) const { return programDirectory.Path() + L"\\" + name; }

}  // namespace pictavo::testing
