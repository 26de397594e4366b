#pragma once
// The program's main window: the skinned frame with its eight pages, the pop-up menu,
// the notification-area icon and the background choice. Closing it only hides it;
// "退出" ends the program.

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/browse/active_page.h"
#include "app/download/category_download.h"
#include "app/download/downloads.h"
#include "app/download/page_downloads.h"
#include "app/browse/category_browser.h"
#include "app/main/main_menu.h"
#include "app/main/queue_controller.h"
#include "app/main/tray_icon.h"
#include "app/pages/about_page.h"
#include "app/pages/category_page.h"
#include "base/base_window.h"
#include "base/loaded_module.h"

namespace pictavo {

class DownloadArchive;
class TransferService;
struct DownloadTask;

// Where the main window looks for things; the defaults are the real places, tests
// point them elsewhere.
struct MainWindowSetup {
  std::wstring systemDirectory;   // skin.ini and SkinSharp.dll; empty: the Windows system directory
  std::wstring programDirectory;  // the saved sets go beside the program; empty: the program's directory
  std::string origin;             // the avatar site
  BrowserServices browser;        // fetchers default to the web request engine
  bool installSkinLibrary = true;
  bool addTrayIcon = true;
  // How often a running batch's counts may change the status line (tests make it long).
  std::chrono::milliseconds statusCountSpacing = kStatusCountSpacing;
  // From one list page request to the next of "下载本分类全部套图" (tests make it short).
  std::chrono::milliseconds categoryPageSpacing = kCategoryPageSpacing;
  // Makes the transfer services for pictures in flight beside the first; empty: the
  // default options (tests shorten the waits).
  std::function<std::unique_ptr<TransferService>(TransferService& shareSparesWith)> makeTransferService;
  // How long pictures wait for a busy host (tests shorten the waits).
  HostWaits hostWaits;
  // Opens a set's folder with its first picture selected; empty: Explorer (tests record it).
  OpenSetFolder openFolder;
  // Shown instead of the open-file dialog (tests); returns the chosen path or empty.
  std::function<std::wstring(HWND owner)> chooseBackgroundFile;
};

class MainWindow : public BaseWindow<MainWindow> {
 public:
  MainWindow(MainWindowSetup setup, TransferService& transfer, DownloadTask& task);
  ~MainWindow();

  const std::vector<std::unique_ptr<CategoryPage>>& CategoryPages() const { return pages_; }
  AboutPage* About() const { return about_.get(); }
  const MainMenu& Menu() const { return menu_; }
  TrayIcon* Tray() const { return tray_.get(); }
  ActivePage& Active() const { return *activePage_; }
  Downloads& DownloadsOf() const { return *downloads_; }
  CategoryDownload& CategoryDownloadOf() const { return *categoryDownload_; }
  // The record of saved pictures; null before the window is made.
  DownloadArchive* Archive() const { return archive_.get(); }
  CategoryBrowser& Browser() const { return *browser_; }
  QueueController& Queue() const { return *queue_; }

  // The page titles in tab order, as GBK.
  static const std::vector<std::string>& PageTitles();

  // Runs a menu command as if it had been chosen.
  void RunCommand(UINT command);

 private:
  friend BaseWindow;
  static constexpr const wchar_t* kClassName = L"PictavoMainWindow";
  static void DescribeClass(WNDCLASSW& wc);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCreated();
  void OnTrayMessage(UINT mouseMessage);
  void ShowCentred();
  void ChooseBuiltInBackground(UINT command);
  void ChooseCustomBackground();
  void ChooseParallel(int count);
  void ToggleSkipSaved();
  void RestoreBackground(const std::wstring& systemDirectory);
  void Exit();
  static int32_t OnHelpClicked(int32_t, int32_t, int32_t);

  MainWindowSetup setup_;
  LoadedModule skinLibrary_;  // kept loaded for the whole run
  TransferService& transfer_;
  DownloadTask& task_;
  MainMenu menu_;
  std::unique_ptr<TrayIcon> tray_;
  std::shared_ptr<ActivePage> activePage_;
  std::unique_ptr<CategoryBrowser> browser_;
  std::shared_ptr<DownloadArchive> archive_;
  std::unique_ptr<Downloads> downloads_;
  std::unique_ptr<PageDownloads> pageDownloads_;        // the pages' buttons and menus over downloads_
  std::unique_ptr<CategoryDownload> categoryDownload_;  // feeds downloads_, so goes first
  // The queue window, taskbar progress and end notice; shared with the queue's news,
  // which may come from any thread.
  std::shared_ptr<QueueController> queue_;
  std::vector<std::unique_ptr<CategoryPage>> pages_;
  std::unique_ptr<AboutPage> about_;
  UINT taskbarCreatedMessage_ = 0;
};

}  // namespace pictavo
