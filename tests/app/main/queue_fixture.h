#pragma once
// The main window against a loopback server with eight pictures and set pages made on
// demand, for the tests of the queue, several pictures at once, the record of saved
// pictures and continued part files.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/main/program_fixture.h"
#include "tests/app/main/saved_pictures.h"
#include "tests/support/loopback_http_server.h"

namespace pictavo::testing {

// The names of the files in a folder, sorted.
std::vector<std::wstring> FilesIn(const std::wstring& folder);
bool IsPart(const std::wstring& name);
std::string Names(const std::vector<std::wstring>& names);  // for failure messages

// Page 1's category ("下载本分类全部套图" walks on from it: list_2.html, ...).
inline constexpr char kCategoryBase[] = "/qqtouxiang/nvsheng/";

class QueueTest : public ServedPicturesTest {
 protected:
  QueueTest() : ServedPicturesTest(8, 'A', 9000, 1013) {}

  // A set page listing these addresses, as the site writes them.
  void RouteSetPage(const std::string& target, const std::vector<std::string>& addresses);
  // A list page naming sets (title, set number k: its page is /s/k.html), as the site writes it.
  void RouteListPage(const std::string& target, const std::vector<std::pair<std::wstring, int>>& sets);
  // The page's set list shows these rows (title, set page address).
  static void ListSets(CategoryPage& page, const std::vector<std::pair<std::wstring, std::string>>& sets);
  // Two sets listed on the page: `slow` (/s/a.html), whose first picture /slow.jpg (the
  // bytes of picture 1) comes at `bytesPerSecond`, then picture 2; and `next` (/s/b.html)
  // with picture 3.
  void ListSlowSetAndNext(CategoryPage& page, const std::wstring& slow, const std::wstring& next, int bytesPerSecond);
  // The queue has ended with this status, and the page's button reads "开始下载" again.
  ::testing::AssertionResult WaitForEnd(CategoryPage& page, const std::wstring& status,
                                        std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The program started anew and the set saved on page `index`, the queue ending with `status`.
  ::testing::AssertionResult SaveSetInNewRun(size_t index, const std::wstring& title,
                                             const std::vector<std::string>& addresses,
                                             const std::wstring& status = L"提示：下载已完成！");
  // "退出" as the program leaves: the queue stops, the downloads shut down, then the
  // transfer service goes; a new one is there for the next start.
  void ExitProgram();
  // Its first half: "退出" and the downloads' shutdown, the window kept to be looked at.
  void Leave();
  bool WaitForPartBytes(const std::wstring& part);
  std::wstring Folder(const std::wstring& name) const;
};

}  // namespace pictavo::testing
