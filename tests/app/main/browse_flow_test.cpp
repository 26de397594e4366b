// Listing, paging, set view and preview through the program, against the demo site.

#include <windows.h>

#include <commctrl.h>

#include <cstdlib>

#include "app/pages/preview_box.h"
#include "tests/app/main/program_fixture.h"
#include "base/gbk_wide.h"

namespace pictavo::testing {
namespace {

// The demo site's request log, one JSON line per request.
std::string RequestLog() {
  // An empty variable counts as unset. The failure recorded here doesn't stop the test: the caller
  // gets an empty log, in which every count is 0.
  const char* path = std::getenv("PICTAVO_DEMO_LOG");
  if (!path || !*path) {
    ADD_FAILURE() << "PICTAVO_DEMO_LOG is not set: run the tests through scripts/test";
    return {};
  }
  // The whole log is read afresh on each call, so a test sees new requests by comparing a count
  // taken before its action with one taken after.
  return ReadFileBytes(GbkToWide(path));
}

// Counts occurrences of `part`, overlapping ones included, because the search resumes one
// character after each match: "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class BrowseFlowTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartOnDemoSite();
  }

  // Waits until the set list holds the rows of a newly arrived list page.
  bool WaitForRows(CategoryPage& page, const std::wstring& firstTitle) {
    // A row count alone could be met by rows of an earlier page, so the title in column 1 must
    // match too. The count is checked first, so row 0 is read only when it exists.
    return PumpUntil([&] { return Rows(page) > 0 && ListViewCell(page.SetList(), 0, 1) == firstTitle; });
  }
};

TEST_F(BrowseFlowTest, FetchListsTheCategorysFirstPage) {
  CategoryPage& page = Page(1);  // 女生头像, a page declared as UTF-8
  // The closing quote belongs to the pattern: without it, requests for list_2.html under the same
  // path would count as well.
  const size_t before = Count(RequestLog(), "\"path\": \"/qqtouxiang/nvsheng/\"");
  Click(page.FetchButton());
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：当前为第1页！");
  ASSERT_TRUE(WaitForRows(page, L"［唯美］女生头像（12张）"));
  EXPECT_EQ(Count(RequestLog(), "\"path\": \"/qqtouxiang/nvsheng/\""), before + 1);
  // Column 0 numbers the rows from 1, while the list's own index starts at 0.
  for (int i = 0; i < Rows(page); ++i) EXPECT_EQ(ListViewCell(page.SetList(), i, 0), std::to_wstring(i + 1));
  EXPECT_EQ(ListViewCell(page.SetList(), 0, 2), GbkToWide(origin) + L"/qqtouxiang/nvsheng/2028.html");
  EXPECT_FALSE(IsWindowEnabled(page.PrevPageButton()));
}

TEST_F(BrowseFlowTest, GbkPagesGiveTheSameChineseTitles) {
  CategoryPage& page = Page(0);  // 全部头像, a GBK page
  Click(page.FetchButton());
  ASSERT_TRUE(WaitForRows(page, L"［繁體］好運頭像 圖片 Girl 2012"));
  EXPECT_EQ(ListViewCell(page.SetList(), 0, 2), GbkToWide(origin) + L"/qqtouxiang/1045.html");
}

TEST_F(BrowseFlowTest, PagingRequestsNumberedPagesAndKeepsPreviousAboveOne) {
  CategoryPage& page = Page(2);  // 男生头像
  Click(page.FetchButton());
  ASSERT_TRUE(WaitForRows(page, L"Cool Boys 2012"));
  const std::string base = "/qqtouxiang/nansheng/";
  // Baselines are taken after the first fetch, as the log may already hold these requests. The
  // checks below count from here.
  const size_t list2 = Count(RequestLog(), "\"path\": \"" + base + "list_2.html\"");
  const size_t list3 = Count(RequestLog(), "\"path\": \"" + base + "list_3.html\"");
  const size_t first = Count(RequestLog(), "\"path\": \"" + base + "\"");

  Click(page.NextPageButton());
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：当前为第2页！");
  EXPECT_TRUE(IsWindowEnabled(page.PrevPageButton()));
  // Waiting for this request before the next click ties each page turn to its own log entry.
  ASSERT_TRUE(PumpUntil([&] { return Count(RequestLog(), "\"path\": \"" + base + "list_2.html\"") == list2 + 1; }));
  Click(page.NextPageButton());
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：当前为第3页！");
  ASSERT_TRUE(PumpUntil([&] { return Count(RequestLog(), "\"path\": \"" + base + "list_3.html\"") == list3 + 1; }));

  Click(page.PrevPageButton());
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：当前为第2页！");
  EXPECT_TRUE(IsWindowEnabled(page.PrevPageButton()));
  // Going back asks for the page again: from a baseline of 0, list_2.html stands at 1 after the
  // way forward and at 2 now.
  ASSERT_TRUE(PumpUntil([&] { return Count(RequestLog(), "\"path\": \"" + base + "list_2.html\"") == list2 + 2; }));
  Click(page.PrevPageButton());
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：当前为第1页！");
  EXPECT_FALSE(IsWindowEnabled(page.PrevPageButton()));
  // Page 1 is requested at the category's base address, without a list number.
  ASSERT_TRUE(PumpUntil([&] { return Count(RequestLog(), "\"path\": \"" + base + "\"") == first + 1; }));
  ASSERT_TRUE(WaitForRows(page, L"Cool Boys 2012"));
}

TEST_F(BrowseFlowTest, PagingBeforeAnyFetchDoesNothing) {
  CategoryPage& page = Page(3);
  Click(page.NextPageButton());
  // Nothing is expected to happen, so there is no condition to wait for. The pause gives a wrongly
  // started request time to show its effect.
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(Rows(page), 0);
  EXPECT_FALSE(IsWindowEnabled(page.PrevPageButton()));
  EXPECT_EQ(GbkToWide(StatusText()).rfind(L"公告：", 0), 0u);
}

TEST_F(BrowseFlowTest, FocusedRowListsItsPicturesAndASelectedAddressIsPreviewed) {
  CategoryPage& page = Page(1);
  Click(page.FetchButton());
  ASSERT_TRUE(WaitForRows(page, L"［唯美］女生头像（12张）"));
  FocusRow(page, 0);
  ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：获取到12张照片！"; }));
  const HWND pictures = page.PictureList();
  // Must hold before going on: the address added below relies on the list having exactly 12
  // entries.
  ASSERT_EQ(SendMessageW(pictures, LB_GETCOUNT, 0, 0), 12);
  EXPECT_EQ(ListBoxItem(pictures, 0), GbkToWide(origin) + L"/uploads/allimg/2028/1.jpg");

  // A picture larger than the box is scaled down to fit; its aspect ratio is kept.
  SendMessageW(pictures, LB_SETCURSEL, 0, 0);
  // LB_SETCURSEL sends no LBN_SELCHANGE to the parent, so the test delivers the notification a
  // user's click would cause.
  SendMessageW(page.Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(pictures), LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(pictures));
  SIZE placed{};
  ASSERT_TRUE(PumpUntil([&] { return PreviewHasPicture(page.PreviewBox(), &placed); }));
  EXPECT_LE(placed.cx, 195);
  EXPECT_LE(placed.cy, 195);

  // A broken address leaves the box empty.
  const std::wstring missing = GbkToWide(origin) + L"/faults/missing.jpg";
  SendMessageW(pictures, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(missing.c_str()));
  // The 12 pictures take indexes 0 to 11, so the added address is selected as 12.
  SendMessageW(pictures, LB_SETCURSEL, 12, 0);
  SendMessageW(page.Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(pictures), LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(pictures));
  ASSERT_TRUE(PumpUntil([&] { return !PreviewHasPicture(page.PreviewBox()); }));
  // The box may be emptied before the broken address has been answered. Pumping on and checking
  // again catches a picture that turns up late.
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(PreviewHasPicture(page.PreviewBox()));
}

TEST_F(BrowseFlowTest, SetWithoutPicturesShowsZero) {
  CategoryPage& page = Page(2);
  Click(page.FetchButton());
  ASSERT_TRUE(WaitForRows(page, L"Cool Boys 2012"));
  FocusRow(page, 2);  // "［已删除］伤感男生": a set page without pictures
  // The picture list is empty beforehand too, so the status line is what shows that the set page
  // has been read.
  ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：获取到0张照片！"; }));
  EXPECT_EQ(SendMessageW(page.PictureList(), LB_GETCOUNT, 0, 0), 0);
}

TEST_F(BrowseFlowTest, WholeRoadFromFetchToSavedFiles) {
  CategoryPage& page = Page(2);
  Click(page.FetchButton());
  ASSERT_TRUE(WaitForRows(page, L"Cool Boys 2012"));
  FocusRow(page, 1);  // "帅气男生 Boy（3张）"
  ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：获取到3张照片！"; }));
  Click(page.DownloadButton());
  ASSERT_TRUE(PumpUntil([&] { return GbkToWide(StatusText()) == L"提示：下载已完成！"; }, std::chrono::seconds(30)));
  EXPECT_EQ(WindowText(page.DownloadButton()), L"开始下载");
  // The folder name is the title without its space, Latin letters and digit: "帅气男生 Boy（3张）"
  // becomes "帅气男生（张）".
  const std::wstring folder = programDirectory.Path() + L"\\帅气男生（张）";
  for (int i = 1; i <= 3; ++i) {
    const std::string saved =
        ReadFileBytes(folder + L"\\转载注明出处QQ：4827163950（" + std::to_wstring(i) + L"）.jpg");
    // More than 4 bytes are required so that the two-byte checks below stay in range and look at
    // separate bytes.
    ASSERT_GT(saved.size(), 4u) << i;
    // A JPEG begins with FF D8 and ends with FF D9, so the pair shows that the file was saved to
    // its end.
    EXPECT_EQ(saved.substr(0, 2), "\xFF\xD8") << i;
    EXPECT_EQ(saved.substr(saved.size() - 2), "\xFF\xD9") << i;
  }
}

}  // namespace
}  // namespace pictavo::testing
