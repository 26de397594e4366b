#pragma once
// Tells the user about the download queue outside the pages: the queue window, the
// taskbar button's progress, and one notice from the notification-area icon when a queue
// has run through. The queue's news comes from any thread; it is taken on the UI thread
// at most every kQueueNewsSpacing, so a queue of fast pictures costs the window little.
//
// Threads: made, used and destroyed on the UI thread; OnQueueChanged and OnQueueEnded
// from any, through the news object.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <optional>

#include "app/download/queue_rows.h"
#include "app/main/queue_window.h"
#include "app/shell/open_folder.h"
#include "app/shell/taskbar_progress.h"

namespace pictavo {

class Downloads;
class TrayIcon;

inline constexpr std::chrono::milliseconds kQueueNewsSpacing{100};

// Opens a set's folder in Explorer with its first picture selected ("打开文件夹", the end
// notice's click).
using OpenSetFolder = std::function<FolderOpened(const std::wstring& folder, const std::wstring& firstFile)>;

class QueueController : public std::enable_shared_from_this<QueueController> {
 public:
  // `openFolder` empty: Explorer's own (OpenFolderSelecting).
  QueueController(HWND mainWindow, HICON icon, TrayIcon* tray, OpenSetFolder openFolder = {});
  ~QueueController();
  QueueController(const QueueController&) = delete;
  QueueController& operator=(const QueueController&) = delete;

  // The queue it tells of, once it is made (the queue's news may come before), and the
  // icon whose notice ends a queue (none: no notice).
  void Attach(Downloads& downloads);
  void SetTray(TrayIcon* tray) { tray_ = tray; }

  // From any thread: the queue changed / has run through.
  static void OnQueueChanged(const std::weak_ptr<QueueController>& controller);
  static void OnQueueEnded(const std::weak_ptr<QueueController>& controller, const QueueEnded& end);

  // "下载队列", or a click on the status line: shows the window, if there is a queue to
  // show for a click.
  void ShowWindow();
  void OnStatusClicked();
  // The main window's messages it does not handle: the shell's word about the taskbar button.
  bool OnWindowMessage(UINT message);
  // The program is leaving: no more news is taken.
  void Close();

  QueueWindow& Window() { return window_; }

 private:
  void TakeNews();
  // Opens the folder, or says on the status line why it cannot.
  void OpenFolder(const std::wstring& folder, const std::wstring& firstFile);
  void ShowEnd(const QueueEnded& end);
  static void CALLBACK OnNewsTimer(HWND, UINT, UINT_PTR, DWORD);

  HWND mainWindow_;
  TrayIcon* tray_;
  OpenSetFolder openFolder_;
  Downloads* downloads_ = nullptr;
  QueueWindow window_;
  TaskbarProgress taskbar_;
  std::atomic<bool> newsPosted_{false};
  UINT_PTR newsTimer_ = 0;
  std::chrono::steady_clock::time_point lastNews_{};
  bool closed_ = false;
};

}  // namespace pictavo
