#pragma once
// "下载队列": the download queue in a window of its own. One row per set in a list view
// (so that screen readers and tests read it as text), the whole queue's progress, speed
// and time left under it, and the buttons "暂停"/"继续" and "清除已完成"; a row's menu
// acts on that set. The window knows the queue only through its source, so it runs
// without one in tests. Closing it hides it; the object's end destroys it.
//
// Threads: the UI thread only, the source's functions included.

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>

#include "app/download/queue_rows.h"
#include "app/main/queue_speed.h"
#include "base/base_window.h"
#include "base/gdi_handles.h"

namespace pictavo {

struct QueueWindowSource {
  std::function<QueueSnapshot()> snapshot;               // a copy of the queue's rows and totals
  std::function<void()> pause, resume, clearFinished;    // "暂停" / "继续" / "清除已完成"
  std::function<void(uint64_t id)> remove, retryFailed;  // "移除", "重试失败的图片"
  std::function<void(uint64_t id, int by)> move;         // "上移" (-1) / "下移" (+1)
  std::function<void(const QueueRow&)> openFolder;       // "打开文件夹" (owner calls OpenFolderSelecting)
};

// What WM_COMMAND carries to the window. The row menu's commands act on the selected row
// when they come from anywhere but the menu; the buttons' ids are their own.
enum QueueWindowCommand : UINT {
  kQueueOpenFolderCommand = 0x7101,  // "打开文件夹"
  kQueueRemoveCommand,               // "移除"
  kQueueMoveUpCommand,               // "上移"
  kQueueMoveDownCommand,             // "下移"
  kQueueRetryFailedCommand,          // "重试失败的图片"
  kQueuePauseResumeCommand,          // the "暂停"/"继续" button
  kQueueClearFinishedCommand,        // the "清除已完成" button
};

// The other controls' ids (GetDlgItem).
enum QueueWindowControl : int {
  kQueueListId = 0x7201,
  kQueueProgressId,
  kQueueSpeedLineId,
};

class QueueWindow : public BaseWindow<QueueWindow> {
 public:
  // `icon` stays the caller's.
  QueueWindow(HWND owner, HICON icon, QueueWindowSource source);
  ~QueueWindow();

  // Creates the window on first use, shows it and brings it forward.
  void Show();
  // The queue changed: takes a snapshot and updates what changed. Cheap; nothing while
  // the window is hidden.
  void Refresh();
  // Shown. Window() is the window itself, null before the first Show and after the
  // owner's end took it.
  bool IsOpen() const;
  // Hides the window, as its close box and Esc do.
  void Close();

  // The row menu as it opens on row `row` (from 0), its items enabled for that set; null
  // when there is no such row.
  HMENU RowMenu(int row);

 private:
  friend BaseWindow;
  static constexpr const wchar_t* kClassName = L"PictavoQueueWindow";
  static void DescribeClass(WNDCLASSW& wc);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool CreateWindowAndControls();
  void OnSize(int width, int height);
  void OnCommand(UINT id, HWND control, UINT notification);
  LRESULT OnNotify(const NMHDR& header);
  void OnContextMenu(HWND from, POINT at);
  void FillCell(LVITEMW& item) const;
  int FindRow(const NMLVFINDITEMW& find) const;
  void RunRowCommand(UINT command, uint64_t id);
  void PressPauseResume();
  void Update();
  void UpdateList(const QueueSnapshot& previous);
  void UpdateProgressAndSpeed();
  void UpdateButtons();
  int SelectedRow() const;
  int RowOf(uint64_t id) const;

  HWND owner_;
  HICON icon_;
  QueueWindowSource source_;
  FontHandle messageFont_;  // when the program's own face is not installed
  HFONT font_ = nullptr;
  MenuHandle rowMenu_;
  HWND list_ = nullptr;
  HWND progress_ = nullptr;
  HWND speedLine_ = nullptr;
  HWND pauseButton_ = nullptr;
  HWND clearButton_ = nullptr;
  HWND lastFocus_ = nullptr;  // the control that had the focus when the window was left
  QueueSnapshot snapshot_;    // what the list shows
  QueueSpeed speed_;
};

}  // namespace pictavo
