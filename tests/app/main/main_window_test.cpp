// The program's main window: start-up, pages, menu commands, hiding, exit and the
// skin library file.

#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "app/main/main_menu.h"
#include "app/pages/preview_box.h"
#include "frame/comet_frame.h"
#include "frame/object/frame_table.h"
#include "tests/app/main/program_fixture.h"
#include "base/gbk_wide.h"

namespace pictavo::testing {
namespace {

using MainWindowTest = ProgramTest;

// GetWindowRect reports screen coordinates, so both corners are mapped, as two points, into the
// client area of the control's parent. The result can be compared directly with layout numbers
// wherever the main window stands.
RECT RectInParent(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

TEST_F(MainWindowTest, StartsWithItsCaptionSizeAndEightPagesInOrder) {
  StartProgram();
  const HWND main = window->Window();
  EXPECT_EQ(WindowText(main), L"Pictavo [Brumek专版  由Sarnet小组_By:Ondrel开发]");
  RECT bounds{};
  GetWindowRect(main, &bounds);
  EXPECT_EQ(bounds.left, 50);
  EXPECT_EQ(bounds.top, 50);
  EXPECT_EQ(bounds.right - bounds.left, 529);
  EXPECT_EQ(bounds.bottom - bounds.top, 473);

  const wchar_t* titles[] = {L"全部头像", L"女生头像", L"男生头像", L"情侣头像",
                             L"欧美头像", L"文字头像", L"卡通头像", L"关于作者"};
  // The tabs are read from the frame's own record of the window, whose item list also holds other
  // kinds, so only kPageTab entries are gathered, in record order.
  FrameRecord* record = LookupRecord(main);
  ASSERT_NE(record, nullptr);
  std::vector<const FrameItem*> tabs;
  for (const FrameItem& item : record->items) {
    if (item.kind == kPageTab) tabs.push_back(&item);
  }
  // This must stop the test on a mismatch, because the loop below uses the tab count to index the
  // eight titles.
  ASSERT_EQ(tabs.size(), 8u);
  for (size_t i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(GbkToWide(tabs[i]->text), titles[i]);
    // Tabs stand 62 pixels apart starting at 5, so the second is at 67 and the eighth at 5 + 62 *
    // 7 = 439.
    EXPECT_EQ(tabs[i]->x, 5 + 62 * static_cast<int>(i));
    EXPECT_NE(tabs[i]->icon, nullptr);
    EXPECT_EQ(tabs[i]->selected, i == 0 ? 1 : 0) << i;
    EXPECT_EQ(GetParent(tabs[i]->childWindow), main);
  }
  // The first page is the one shown.
  EXPECT_TRUE(IsWindowVisible(Page(0).Window()));
  // Page() reaches the category pages only; the eighth tab's page is reached through About(), so
  // the loop ends before index 7.
  for (size_t i = 1; i < 7; ++i) EXPECT_FALSE(IsWindowVisible(Page(i).Window())) << i;

  EXPECT_EQ(GbkToWide(StatusText()), L"公告：          Brumek综合社区专版[BY：Sarnet组_Ondrel  QQ：4827163950]");
  EXPECT_EQ(TheCometFrame().GetFaceColor(), RGB(255, 255, 255));
}

TEST_F(MainWindowTest, CategoryPagesHaveTheirControlsInPlace) {
  StartProgram();
  // Each row pairs a CategoryPage accessor with its expected state. The rectangles are left, top,
  // right, bottom in the parent's client area: {22, 324, 122, 346} is a button 100 wide and 22
  // high. Only the previous-page button starts disabled.
  const struct {
    HWND (CategoryPage::*control)() const;
    RECT rect;
    const wchar_t* text;
    bool enabled;
  } controls[] = {
      {&CategoryPage::SetList, {8, 8, 320, 176}, L"", true},
      {&CategoryPage::PictureList, {8, 184, 320, 312}, L"", true},
      {&CategoryPage::PreviewBox, {324, 107, 519, 302}, L"", true},
      {&CategoryPage::FetchButton, {22, 324, 122, 346}, L"获取", true},
      {&CategoryPage::PrevPageButton, {146, 324, 246, 346}, L"上一页", false},
      {&CategoryPage::NextPageButton, {271, 324, 371, 346}, L"下一页", true},
      {&CategoryPage::DownloadButton, {397, 324, 497, 346}, L"开始下载", true},
  };
  // All seven category pages must match the same table, so a change to their shared layout needs
  // just one edit here.
  for (size_t p = 0; p < 7; ++p) {
    for (const auto& c : controls) {
      const HWND control = (Page(p).*c.control)();
      ASSERT_NE(control, nullptr);
      const RECT rect = RectInParent(control);
      EXPECT_EQ(rect.left, c.rect.left) << WindowText(control);
      EXPECT_EQ(rect.top, c.rect.top) << WindowText(control);
      EXPECT_EQ(rect.right, c.rect.right) << WindowText(control);
      EXPECT_EQ(rect.bottom, c.rect.bottom) << WindowText(control);
      EXPECT_EQ(WindowText(control), c.text);
      EXPECT_EQ(IsWindowEnabled(control) != FALSE, c.enabled) << WindowText(control);
    }
  }
  // The set list is a report view with its three columns.
  const HWND list = Page(0).SetList();
  // The view type is a number within the style bits, not a single flag. Testing the LVS_REPORT bit
  // alone would also accept LVS_LIST, which contains it, hence the mask and the comparison.
  EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & LVS_TYPEMASK, LVS_REPORT);
  const struct {
    const wchar_t* caption;
    int width;
  } columns[] = {{L"序号", 38}, {L"名称", 150}, {L"地址", 100}};
  for (int i = 0; i < 3; ++i) {
    wchar_t caption[32] = {};
    LVCOLUMNW column{};
    // The mask names the fields the list view fills in; the caption is written to the caller's
    // buffer, bounded by cchTextMax.
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = caption;
    column.cchTextMax = 32;
    ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column)));
    EXPECT_STREQ(caption, columns[i].caption);
    EXPECT_EQ(column.cx, columns[i].width);
  }
  // The page menu holds the one item "下载".
  wchar_t item[16] = {};
  GetMenuStringW(Page(0).PageMenu(), 0, item, 16, MF_BYPOSITION);
  EXPECT_STREQ(item, L"下载");
  EXPECT_EQ(GetMenuItemCount(Page(0).PageMenu()), 1);
  // The about page shows its picture.
  EXPECT_TRUE(PreviewHasPicture(window->About()->PictureBox()));
}

// What browsing and downloading read from a page when nothing is selected, and how a late
// task tells a live page from a window that is no page or is gone.
TEST_F(MainWindowTest, PageReadsAreEmptyWithoutASelectionAndOnlyLivePagesAreFound) {
  StartProgram();
  CategoryPage& page = Page(0);
  page.SetListedSets({{WideToGbk(L"名称一"), "http://x/1.html"}, {WideToGbk(L"名称二"), "http://x/2.html"}});
  page.SetPictures({L"http://x/a.jpg", L"http://x/b.jpg"});
  EXPECT_EQ(page.SelectedSetTitle(), L"");
  EXPECT_EQ(page.SelectedSetAddress(), L"");
  EXPECT_FALSE(page.SelectedPicture().has_value());
  EXPECT_EQ(page.Pictures(), (std::vector<std::wstring>{L"http://x/a.jpg", L"http://x/b.jpg"}));

  ListView_SetItemState(page.SetList(), 1, LVIS_SELECTED, LVIS_SELECTED);
  SendMessageW(page.PictureList(), LB_SETCURSEL, 1, 0);
  EXPECT_EQ(page.SelectedSetTitle(), L"名称二");
  EXPECT_EQ(page.SelectedSetAddress(), L"http://x/2.html");
  EXPECT_EQ(page.SelectedPicture(), L"http://x/b.jpg");
  page.SetListedSets({{WideToGbk(L"新"), "http://x/3.html"}});  // new rows drop the selection
  EXPECT_EQ(page.SelectedSetTitle(), L"");
  page.SetPictures({});
  EXPECT_FALSE(page.SelectedPicture().has_value());
  EXPECT_TRUE(page.Pictures().empty());

  EXPECT_EQ(CategoryPage::FromWindow(page.Window()), &page);
  EXPECT_EQ(CategoryPage::FromWindow(page.SetList()), nullptr);
  EXPECT_EQ(CategoryPage::FromWindow(window->Window()), nullptr);
  EXPECT_EQ(CategoryPage::FromWindow(nullptr), nullptr);
  HWND gone = nullptr;
  {
    CategoryPage late(L"late", "http://x/", {});
    gone = late.Window();
    EXPECT_EQ(CategoryPage::FromWindow(gone), &late);
  }
  EXPECT_EQ(CategoryPage::FromWindow(gone), nullptr);
}

TEST_F(MainWindowTest, MenuHoldsItsItemsInOrder) {
  StartProgram();
  const HMENU menu = window->Menu().Popup();
  const wchar_t* expected[] = {L"更换皮肤", nullptr, L"同时下载", L"跳过已下载的图片",
                               L"下载队列", nullptr, L"访问官网", nullptr,
                               L"显示程序", nullptr, L"退出"};
  ASSERT_EQ(GetMenuItemCount(menu), 11);
  for (int i = 0; i < 11; ++i) {
    wchar_t text[32] = {};
    GetMenuStringW(menu, i, text, 32, MF_BYPOSITION);
    if (expected[i]) {
      EXPECT_STREQ(text, expected[i]);
    } else {
      EXPECT_TRUE(GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR) << i;
    }
  }
  const HMENU skins = GetSubMenu(menu, 0);
  const wchar_t* skinItems[] = {L"春意盎然", L"夏日清凉", L"秋高气爽", L"冬天快乐", L"自定义…"};
  ASSERT_EQ(GetMenuItemCount(skins), 5);
  for (int i = 0; i < 5; ++i) {
    wchar_t text[32] = {};
    GetMenuStringW(skins, i, text, 32, MF_BYPOSITION);
    EXPECT_STREQ(text, skinItems[i]);
  }
  // One at a time and skipping what was saved, until the user chooses otherwise.
  const HMENU parallel = GetSubMenu(menu, 2);
  const wchar_t* parallelItems[] = {L"1张", L"2张", L"4张", L"8张"};
  ASSERT_EQ(GetMenuItemCount(parallel), 4);
  for (int i = 0; i < 4; ++i) {
    wchar_t text[32] = {};
    GetMenuStringW(parallel, i, text, 32, MF_BYPOSITION);
    EXPECT_STREQ(text, parallelItems[i]);
    EXPECT_EQ((GetMenuState(parallel, i, MF_BYPOSITION) & MF_CHECKED) != 0, i == 0) << i;
  }
  EXPECT_TRUE(GetMenuState(menu, 3, MF_BYPOSITION) & MF_CHECKED);
}

TEST_F(MainWindowTest, ClosingHidesAndKeepsTheTrayIconUntilExit) {
  // The fixture leaves the tray icon out by default because tray calls can be slow, so this test
  // asks for it.
  StartProgram([](MainWindowSetup& setup) { setup.addTrayIcon = true; });
  const HWND main = window->Window();
  ASSERT_NE(window->Tray(), nullptr);
  EXPECT_TRUE(window->Tray()->Added());

  SendMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  // Messages posted while closing get their turn here, so a destruction that came late would be
  // noticed by the next check.
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(IsWindow(main));
  EXPECT_FALSE(IsWindowVisible(main));

  window->RunCommand(kShowWindowCommand);
  EXPECT_TRUE(IsWindowVisible(main));

  // Closed from the taskbar while minimised, it comes back shown, not minimised.
  SendMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // The minimised state is awaited, not assumed; otherwise the close below might act on a window
  // still at its normal size.
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(main) != FALSE; }));
  SendMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_FALSE(IsWindowVisible(main));
  window->RunCommand(kShowWindowCommand);
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(main) && !IsIconic(main); }));

  window->RunCommand(kVisitSiteCommand);  // present, and does nothing
  EXPECT_TRUE(IsWindowVisible(main));

  // Unlike closing, the exit command really destroys the window, and it does so before RunCommand
  // returns.
  window->RunCommand(kExitCommand);
  EXPECT_FALSE(IsWindow(main));
  MSG quit{};
  // Looking for WM_QUIT alone leaves other messages queued. Removing it matters as well, since
  // PumpUntil returns early whenever it meets one.
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 0u);
}

TEST_F(MainWindowTest, TrayDoubleClickShowsTheHiddenWindowCentred) {
  StartProgram();
  const HWND main = window->Window();
  ShowWindow(main, SW_HIDE);
  // The tray reports its mouse messages through the program's private message.
  const UINT trayMessage = WM_APP + 0x30;
  SendMessageW(main, trayMessage, 1, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(IsWindowVisible(main));
  RECT work{}, bounds{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(main, &bounds);
  // One pixel of tolerance covers the rounding of an odd width. In a work area 1024 wide, a left
  // edge rounded down to 247 puts the right edge at 776 and the middle at 511, against 512.
  EXPECT_NEAR((bounds.left + bounds.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((bounds.top + bounds.bottom) / 2, (work.top + work.bottom) / 2, 1);

  // A maximised window that is showing comes back at its own size, centred.
  SendMessageW(main, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  GetWindowRect(main, &bounds);
  // This proves that the window really filled the work area's width, so that finding 529
  // afterwards means it was restored.
  ASSERT_EQ(bounds.right - bounds.left, work.right - work.left);
  SendMessageW(main, trayMessage, 1, WM_LBUTTONDBLCLK);
  GetWindowRect(main, &bounds);
  EXPECT_EQ(bounds.right - bounds.left, 529);
  EXPECT_EQ(bounds.bottom - bounds.top, 473);
  EXPECT_NEAR((bounds.left + bounds.right) / 2, (work.left + work.right) / 2, 1);

  // Closed from the taskbar while minimised, it comes back shown, not minimised.
  SendMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(main) != FALSE; }));
  SendMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_FALSE(IsWindowVisible(main));
  SendMessageW(main, trayMessage, 1, WM_LBUTTONDBLCLK);
  // The restore has to finish before the window is measured, because a minimised window's
  // rectangle is not its normal one.
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(main) && !IsIconic(main); }));
  GetWindowRect(main, &bounds);
  EXPECT_EQ(bounds.right - bounds.left, 529);
  EXPECT_NEAR((bounds.left + bounds.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((bounds.top + bounds.bottom) / 2, (work.top + work.bottom) / 2, 1);
}

}  // namespace
}  // namespace pictavo::testing
