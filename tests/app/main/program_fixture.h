#pragma once
// Runs the main window in process, as the program does, with its system and program
// directories in fresh temporary folders, and pumps messages while a test waits.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main/main_window.h"
#include "web/transfer/engine/download_task.h"
#include "tests/support/wide_files.h"
#include "web/transfer/engine/transfer_service.h"

namespace pictavo::testing {

// Korean letters, an umlaut, "ß" and an emoji (outside the Basic Multilingual Plane):
// none of them is in GBK. The program's folders in these tests carry them, so every
// flow runs from a folder that a GBK path could not name.
inline constexpr wchar_t kNameOutsideGbk[] = L"\uD55C\uAE00 Gr\u00F6\u00DFe \U0001F600";

// A folder under %TEMP% that is removed with everything in it; its name holds `stem`.
class TempFolder {
 public:
  explicit TempFolder(const std::wstring& stem = kNameOutsideGbk);
  ~TempFolder();
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// Pumps this thread's messages until `done` holds or the time is up; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
void PumpFor(std::chrono::milliseconds time);

// The demo site's origin from PICTAVO_DEMO_SITE (set by the test command); the test
// fails when it is missing.
std::string DemoSiteOrigin();

std::wstring WindowText(HWND window);
std::wstring ListViewCell(HWND list, int row, int column);
std::wstring ListBoxItem(HWND list, int index);

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the main window; `configure` may change the setup first.
  void StartProgram(const std::function<void(MainWindowSetup&)>& configure = {});
  // Ends the main window as "退出" does and forgets it (the folders stay).
  void StopProgram();

  // Creates the main window on the demo site, whose origin `origin` then holds.
  void StartOnDemoSite();

  CategoryPage& Page(size_t index) { return *window->CategoryPages().at(index); }
  // The rows the page's set list holds.
  static int Rows(CategoryPage& page);
  // Selects and focuses a set row, as a click on it does.
  static void FocusRow(CategoryPage& page, int row);
  // Makes a set open on `page` as "获取" and an arrived set page would: one selected row
  // with the title, the record of the set, and its pictures in the page's list. The set's
  // own page: `setAddress`, or a loopback address nothing answers (a set kept over a
  // restart asks for it again).
  void OpenSetOn(CategoryPage& page, const std::wstring& title, const std::vector<std::string>& pictures,
                 const std::string& setAddress = {});
  // Opens the set on `page` as OpenSetOn does and clicks its "开始下载".
  void StartSet(CategoryPage& page, const std::wstring& title, const std::vector<std::string>& pictures,
                const std::string& setAddress = {});
  // Clicks a button as the user does: the button's own click notification.
  void Click(HWND button);
  std::string StatusText();  // GBK

  // Both have names outside GBK (see kNameOutsideGbk).
  TempFolder systemDirectory;
  TempFolder programDirectory;
  std::unique_ptr<DownloadTask> task;
  std::unique_ptr<TransferService> transfer;
  std::unique_ptr<MainWindow> window;
  std::string origin;
};

}  // namespace pictavo::testing
