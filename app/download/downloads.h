#pragma once
// Saving pictures: "开始下载" saves the open set into a folder beside the program, one
// picture after the other, and "停止下载" or "退出" stops it; "下载" from a page menu saves
// the one selected picture. Only one batch runs at a time: a second "开始下载" or a "下载"
// while it runs is refused and leaves the running batch alone.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/active_page.h"

namespace pictavo {

class CategoryPage;
class TransferService;
struct DownloadTask;

struct DownloadsSetup {
  std::wstring programDirectory;                          // the sets' folders go here
  std::function<void(const std::string& gbkText)> setStatus;  // safe from any thread
  int longestWaitMs = 500;                                // between looks while a picture downloads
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
  // The picture in progress still arrives and is counted.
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
  void OnTaskEnded(bool saved);
  // Starts a batch for the page whose button was clicked; false when it cannot start.
  bool StartBatch(PageWindow clicked);
  void RunSequencer(const std::shared_ptr<Batch>& batch);
  // Fills the shared task record for one picture and adds it; false when the service refused it.
  // batch is null for a single picture.
  bool AddPictureTask(const std::string& address, const std::wstring& folder, const std::shared_ptr<Batch>& batch);
  void CreateFolder(const std::wstring& folder) const;

  DownloadsSetup setup_;
  TransferService& transfer_;
  DownloadTask& task_;
  std::shared_ptr<ActivePage> active_;

  std::atomic<int> finishedCount_{0};
  long long tasksEnded_ = 0;              // every end event since start, never reset
  mutable std::mutex mutex_;              // guards fileNumber_, tasksEnded_, batch_, taskBatch_; wakes the sequencer
  std::mutex taskMutex_;                  // guards the shared task record while it is filled
  std::condition_variable taskEnded_;
  int fileNumber_ = 0;
  std::shared_ptr<Batch> batch_;
  std::shared_ptr<Batch> taskBatch_;      // the batch of the task the service runs; null for a single picture
  std::thread sequencer_;
};

}  // namespace pictavo
