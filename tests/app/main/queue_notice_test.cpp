// What tells of the queue outside the pages, through the main window: "下载队列" opened
// from the menu and from the status line, and one notice at a queue's end whose click
// opens the last set's folder.

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "app/main/main_menu.h"
#include "app/main/queue_window.h"
#include "app/pages/page_menu_commands.h"
#include "base/gbk_wide.h"
#include "frame/comet_frame.h"
#include "tests/app/main/queue_fixture.h"

namespace pictavo::testing {
namespace {

using QueueNoticeTest = QueueTest;

std::wstring Cell(HWND list, int row, int column) {
  wchar_t text[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

// Folders are joined with "/" or "\": either names the same file.
std::wstring Backslashed(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// A left click at a point of the main window's client area, as the mouse gives it.
void ClickAt(HWND window, POINT at) {
  const LPARAM place = MAKELPARAM(at.x, at.y);
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, place);
  SendMessageW(window, WM_LBUTTONUP, 0, place);
}

// A point on the status strip's text.
POINT StatusPoint(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  for (int y = client.bottom - 1; y > client.bottom - 40; --y) {
    const POINT at{60, y};
    if (TheCometFrame().HitsStatusText(window, at)) return at;
  }
  return POINT{-1, -1};
}

TEST_F(QueueNoticeTest, OneNoticeTellsTheEndAndItsClickOpensTheLastSetsFolder) {
  std::vector<std::pair<std::wstring, std::wstring>> opened;
  StopProgram();
  StartProgram([&](MainWindowSetup& setup) {
    setup.addTrayIcon = true;
    setup.openFolder = [&](const std::wstring& folder, const std::wstring& file) {
      opened.emplace_back(folder, file);
      return opened.size() == 1 ? FolderOpened::kSelected : FolderOpened::kFolderGone;
    };
  });
  ASSERT_TRUE(window->Tray() && window->Tray()->Added());
  RouteSetPage("/s/a.html", {Address(1), Address(2)});
  RouteSetPage("/s/b.html", {Address(3)});
  CategoryPage& page = Page(1);
  ListSets(page, {{L"甲", server.Url("/s/a.html")}, {L"乙", server.Url("/s/b.html")}});
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！共2套，已下载3张"));
  PumpFor(std::chrono::milliseconds(200));  // the notice is posted to the window's thread

  EXPECT_TRUE(window->Tray()->OnBalloonEvent(NIN_BALLOONUSERCLICK));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(Backslashed(opened[0].first), Folder(L"乙"));
  EXPECT_EQ(Backslashed(opened[0].second), Backslashed(SavedFile(Folder(L"乙"), 1)));
  // One notice for the queue: a second click finds nothing more to do.
  window->Tray()->OnBalloonEvent(NIN_BALLOONUSERCLICK);
  EXPECT_EQ(opened.size(), 1u);

  // A stopped queue tells nothing.
  ListSlowSetAndNext(page, L"慢", L"快", 2000);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  ASSERT_TRUE(PumpUntil([&] { return window->DownloadsOf().BatchRunning(); }));
  Click(page.DownloadButton());  // 停止下载
  PumpFor(std::chrono::milliseconds(300));
  window->Tray()->OnBalloonEvent(NIN_BALLOONUSERCLICK);
  EXPECT_EQ(opened.size(), 1u);

  // A notice clicked after its folder went: the status line says so.
  RouteSetPage("/s/c.html", {Address(4)});
  ListSets(page, {{L"丙", server.Url("/s/c.html")}});
  ASSERT_TRUE(PumpUntil([&] { return !window->DownloadsOf().BatchRunning(); }));
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  ASSERT_TRUE(WaitForEnd(page, L"提示：下载已完成！"));
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(window->Tray()->OnBalloonEvent(NIN_BALLOONUSERCLICK));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(Backslashed(opened[1].first), Folder(L"丙"));
  EXPECT_EQ(GbkToWide(StatusText()), L"提示：文件夹已不存在");
}

TEST_F(QueueNoticeTest, TheWindowOpensFromTheMenuAndFromTheStatusLineWhileAQueueRuns) {
  const HWND main = window->Window();
  const POINT status = StatusPoint(main);
  ASSERT_GE(status.x, 0);
  QueueWindow& queueWindow = window->Queue().Window();
  ClickAt(main, status);  // no queue: nothing to show
  EXPECT_FALSE(queueWindow.IsOpen());

  CategoryPage& page = Page(2);
  ListSlowSetAndNext(page, L"慢慢", L"随后", 3000);
  SendMessageW(page.Window(), WM_COMMAND, kDownloadPageCommand, 0);
  ASSERT_TRUE(PumpUntil([&] { return window->DownloadsOf().BatchRunning(); }));
  ClickAt(main, status);
  ASSERT_TRUE(queueWindow.IsOpen());
  const HWND list = GetDlgItem(queueWindow.Window(), kQueueListId);
  ASSERT_TRUE(PumpUntil([&] { return ListView_GetItemCount(list) == 2 && Cell(list, 0, 5) == L"下载中"; }));
  EXPECT_EQ(Cell(list, 0, 1), L"慢慢");
  EXPECT_EQ(Cell(list, 1, 1), L"随后");
  EXPECT_EQ(Cell(list, 1, 5), L"等待");

  queueWindow.Close();
  EXPECT_FALSE(queueWindow.IsOpen());
  window->RunCommand(kQueueWindowCommand);
  EXPECT_TRUE(queueWindow.IsOpen());

  // "退出" with the window open and a picture on its way: the window goes with the program.
  const HWND shown = queueWindow.Window();
  ExitProgram();
  EXPECT_FALSE(IsWindow(shown));
}

}  // namespace
}  // namespace pictavo::testing
