#pragma once
// Downloads one file at a time from an "http://" address to a local path, on threads of
// its own, and reports what happens to the task's event routine.

#include <memory>

#include "web/transfer/download_task.h"
#include "web/transfer/transfer_options.h"

namespace pictavo {

class TransferService {
 public:
  explicit TransferService(TransferServiceOptions options = {});
  // Stops a running task: its connections let go within its stopWait, and the service
  // waits for every thread of the task, so none outlives it. No further event comes for
  // the task and its partial file is removed.
  ~TransferService();
  TransferService(const TransferService&) = delete;
  TransferService& operator=(const TransferService&) = delete;

  // True when the task has been started; false, with no event ever, when a task is
  // already running, the address is not one the service handles, or no thread could be
  // started. The record is copied: the caller may change it at once. May be called from
  // any thread, including from inside the previous task's end event.
  bool AddTask(const DownloadTask& task);

  bool Busy() const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace pictavo
