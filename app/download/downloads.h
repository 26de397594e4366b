#pragma once
// Saving pictures: "开始下载" saves the open set into a folder beside the program, one
// picture after the other, and "停止下载" or "退出" stops it; "下载" from a page menu saves
// the one selected picture. Only one batch runs at a time: a second "开始下载" or a "下载"
// while it runs is refused and leaves the running batch alone.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/active_page.h"

namespace pictavo {

class CategoryPage;
class TransferService;
struct DownloadTask;

// Pictures on a fast link end every few milliseconds, and each redraw of the status line
// costs about as much as a picture: a running batch's counts change the line at most this
// often. The latest count is shown once the time is up, unless something newer came first.
inline constexpr std::chrono::milliseconds kStatusCountSpacing{40};

struct DownloadsSetup {
  std::wstring programDirectory;                          // the sets' folders go here
  std::function<void(const std::string& gbkText)> setStatus;  // safe from any thread
  std::chrono::milliseconds countSpacing = kStatusCountSpacing;
};

class Downloads {
 public:
  Downloads(DownloadsSetup setup, TransferService& transfer, DownloadTask& task, std::shared_ptr<ActivePage> active);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // The download button, by its caption (UI thread).
  void OnDownloadButton(CategoryPage& page);
  // "下载" from the page's own menu (UI thread).
  void OnDownloadOne(CategoryPage& page);
  // Stops a running batch at once: no further picture, no completion message, no caption.
  // The picture in progress is cancelled while it waits to retry or receives nothing; one
  // that is arriving still arrives and is counted.
  void StopBatch();
  // Stops a batch and waits for its sequencer; call before the transfer service goes.
  void Shutdown();

  bool BatchRunning() const;
  // Pictures saved by the latest batch, or 1 after a single picture was saved.
  int FinishedCount() const { return finishedCount_.load(); }
  int FileNumber() const;

 private:
  struct Batch;
  static int OnTransferEvent(int code, intptr_t subject, intptr_t value1, intptr_t value2, intptr_t task);
  void OnTaskEnded(intptr_t taskKey, bool saved);
  void OnRetrying(intptr_t taskKey, intptr_t tries);
  // Starts a batch for the page whose button was clicked; false when it cannot start.
  bool StartBatch(PageWindow clicked);
  void RunSequencer(const std::shared_ptr<Batch>& batch);
  void SaveBatch(const std::shared_ptr<Batch>& batch);
  // Fills the shared task record for one picture and adds it; false when the service refused it.
  // batch is null for a single picture.
  bool AddPictureTask(const std::string& address, const std::wstring& folder, const std::shared_ptr<Batch>& batch);
  // Makes (or finds) the set's folder beside the program, named `gbkName` as far as the
  // paths and the file system allow; nothing when no such folder can be made.
  std::optional<std::wstring> MakeSetFolder(const std::string& gbkName) const;
  // Shows the text now; a count not shown yet is dropped. Takes mutex_.
  void SetStatus(const std::wstring& text);
  void SetStatusLocked(const std::wstring& text);  // mutex_ held
  // A batch picture's count: now, or once countSpacing has passed since the last one.
  // mutex_ held.
  void ShowCountLocked(const std::shared_ptr<Batch>& batch, const std::wstring& text);
  // Waits until done() holds, showing a held-back count when its time comes. mutex_ held.
  void WaitShowingCounts(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done);
  void ShowHeldCount();  // mutex_ held

  DownloadsSetup setup_;
  TransferService& transfer_;
  DownloadTask& task_;
  std::shared_ptr<ActivePage> active_;

  std::atomic<int> finishedCount_{0};
  // Guards fileNumber_, batch_ and the task in flight; wakes the sequencer when a task
  // ends. The transfer service is called with it held only from AddPictureTask, so that
  // the task's end event cannot be handled before its key is known.
  mutable std::mutex mutex_;
  std::mutex taskMutex_;                  // guards the shared task record while it is filled
  std::condition_variable taskEnded_;
  int fileNumber_ = 0;
  std::shared_ptr<Batch> batch_;
  // The one task of ours the service runs: its key (0: none) and its batch (null for a
  // single picture). Events of any other task are not ours to count.
  intptr_t taskKey_ = 0;
  std::shared_ptr<Batch> taskBatch_;
  int taskPosition_ = 0;                  // the picture's place in its batch, from 1
  std::wstring heldCount_;                // a count not shown yet; empty: none
  std::chrono::steady_clock::time_point lastShown_{};  // when the status line last changed
  std::thread sequencer_;
};

}  // namespace pictavo
