// "下载本分类全部套图" through the program against a loopback site: the category's list
// pages are walked one after the other and every set they list is saved.

#include <windows.h>

#include "app/pages/page_menu_commands.h"
#include "base/gbk_wide.h"
#include "tests/app/main/queue_fixture.h"

namespace pictavo::testing {
namespace {

const std::string kBase = kCategoryBase;

class CategoryFlowTest : public QueueTest {
 protected:
  // The program again, on the server's origin, with this much between list pages.
  void StartOnServer(std::chrono::milliseconds spacing) {
    StopProgram();
    StartProgram([&](MainWindowSetup& setup) {
      setup.origin = server.Url("");
      setup.categoryPageSpacing = spacing;
    });
  }
  void ChooseWholeCategory(CategoryPage& page) { SendMessageW(page.Window(), WM_COMMAND, kDownloadCategoryCommand, 0); }
};

TEST_F(CategoryFlowTest, EverySetOfEveryPageIsSavedAndThePageBeingBrowsedStaysAsItWas) {
  StartOnServer(std::chrono::milliseconds(0));
  const std::vector<std::wstring> titles = {L"甲", L"乙", L"丙", L"丁", L"戊"};
  for (int k = 1; k <= 6; ++k) RouteSetPage("/s/" + std::to_string(k) + ".html", {Address(k)});
  RouteListPage(kBase, {{L"甲 1", 1}, {L"乙 2", 2}});
  RouteListPage(kBase + "list_2.html", {{L"丙", 3}, {L"丁", 4}});
  RouteListPage(kBase + "list_3.html", {{L"戊", 5}});
  RouteListPage(kBase + "list_4.html", {});
  RouteListPage(kBase + "list_5.html", {{L"己", 6}});  // past the end: never asked for
  CategoryPage& page = Page(1);
  ListSets(page, {{L"旧", "http://x/old.html"}});

  ChooseWholeCategory(page);
  auto allSaved = [&] {
    for (const std::wstring& title : titles) {
      if (FilesIn(Folder(title)).size() != 1) return false;
    }
    return true;
  };
  ASSERT_TRUE(PumpUntil(
      [&] { return allSaved() && !window->CategoryDownloadOf().Walking() && !window->DownloadsOf().BatchRunning(); },
      std::chrono::seconds(60)))
      << "status \"" << StatusText() << "\"";

  for (size_t i = 0; i < titles.size(); ++i) {
    const std::vector<std::wstring> files = FilesIn(Folder(titles[i]));
    ASSERT_EQ(files.size(), 1u) << Names(files);
    EXPECT_EQ(ReadFileBytes(Folder(titles[i]) + L"\\" + files[0]), pictures[i]) << WideToGbk(titles[i]);
  }
  EXPECT_FALSE(FileExists(Folder(L"己")));
  EXPECT_EQ(server.RequestsFor(kBase).size(), 1u);
  for (int number = 2; number <= 4; ++number) {
    EXPECT_EQ(server.RequestsFor(kBase + "list_" + std::to_string(number) + ".html").size(), 1u) << number;
  }
  EXPECT_TRUE(server.RequestsFor(kBase + "list_5.html").empty());
  // What the user was browsing is untouched.
  ASSERT_EQ(page.Rows().size(), 1u);
  EXPECT_EQ(page.Rows()[0][1], L"旧");
  EXPECT_EQ(window->Active().Get().pageNumber, 0);
}

// Pages a second apart and sets saved in less: the queue waits for the walk's next page
// instead of ending after each, so the category ends once and its message counts it all.
TEST_F(CategoryFlowTest, ACategoryWhoseSetsAreSavedBetweenItsPagesEndsAsOneQueue) {
  StartOnServer(std::chrono::milliseconds(400));
  for (int k = 1; k <= 3; ++k) RouteSetPage("/s/" + std::to_string(k) + ".html", {Address(k)});
  RouteListPage(kBase, {{L"一", 1}});
  RouteListPage(kBase + "list_2.html", {{L"二", 2}});
  RouteListPage(kBase + "list_3.html", {{L"三", 3}});
  RouteListPage(kBase + "list_4.html", {});
  CategoryPage& page = Page(1);

  ChooseWholeCategory(page);
  // Each page's set is saved before the next page is asked for, and the queue still runs.
  ASSERT_TRUE(PumpUntil(
      [&] { return FilesIn(Folder(L"一")).size() == 1 && !server.RequestsFor(kBase + "list_2.html").empty(); }));
  EXPECT_TRUE(window->DownloadsOf().BatchRunning());
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！共3套，已下载3张", std::chrono::seconds(30)));
  EXPECT_FALSE(window->CategoryDownloadOf().Walking());
  for (const wchar_t* title : {L"一", L"二", L"三"}) EXPECT_EQ(FilesIn(Folder(title)).size(), 1u);
}

TEST_F(CategoryFlowTest, StopDownloadStopsTheWalkAndTheNextPageIsNeverAskedFor) {
  StartOnServer(std::chrono::hours(1));
  server.Route("/slow.jpg", Reply::File(pictures[0]).Throttle(3000));
  RouteSetPage("/s/1.html", {server.Url("/slow.jpg")});
  RouteListPage(kBase, {{L"慢", 1}});
  RouteListPage(kBase + "list_2.html", {{L"后", 2}});
  CategoryPage& page = Page(1);

  ChooseWholeCategory(page);
  ASSERT_TRUE(PumpUntil([&] { return WindowText(page.DownloadButton()) == L"停止下载"; }));
  EXPECT_TRUE(window->CategoryDownloadOf().Walking());  // waiting its hour before page 2
  Click(page.DownloadButton());
  ASSERT_TRUE(PumpUntil([&] { return !window->CategoryDownloadOf().Walking(); }));
  EXPECT_FALSE(window->DownloadsOf().BatchRunning());
  EXPECT_TRUE(server.RequestsFor(kBase + "list_2.html").empty());
}

}  // namespace
}  // namespace pictavo::testing
