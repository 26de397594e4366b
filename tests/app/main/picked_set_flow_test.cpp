// Picking another set while its page is on its way, or listing anew: nothing of a set
// that is no longer the open one is saved.

#include <windows.h>

#include <atomic>
#include <future>

#include "app/download/downloads.h"
#include "base/gbk_wide.h"
#include "tests/app/main/download_flow_fixture.h"

namespace pictavo::testing {
namespace {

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
    page.SetListedSets(
        {{WideToGbk(L"甲 A"), server.Url("/set/a.html")}, {WideToGbk(L"乙 B"), server.Url("/set/b.html")}});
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

}  // namespace
}  // namespace pictavo::testing
