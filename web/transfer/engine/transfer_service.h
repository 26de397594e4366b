#pragma once
// Downloads one file at a time from an "http://" address to a local path, on threads of
// its own, and reports what happens to the task's event routine. Each request goes out on
// a connection of its own; the next connection to the same server is opened while a
// request is answered, so that the next picture of a set does not wait for a handshake.

#include <memory>

#include "web/transfer/engine/download_task.h"
#include "web/transfer/engine/transfer_options.h"

namespace pictavo {

class TransferService {
 public:
  explicit TransferService(TransferServiceOptions options = {});
  // A service beside another, for fetching several files at once: it takes and opens its
  // connections ahead from the other's, so that however many services share them, at most
  // one connection to a server waits to be used. Each service still runs its own task.
  // The connections ahead go when shareSparesWith is destroyed (a cancel in any sharing
  // service closes them too); a service sharing them may be destroyed before or after it.
  TransferService(TransferServiceOptions options, TransferService& shareSparesWith);
  // Stops a running task: its connections let go within its stopWait, and the service
  // waits for every thread of the task, so none outlives it. No further event comes for
  // the task and its partial file is removed, or kept when the record's keepPartial says so.
  ~TransferService();
  TransferService(const TransferService&) = delete;
  TransferService& operator=(const TransferService&) = delete;

  // True when the task has been started; false, with no event ever, when a task is
  // already running, the address is not one the service handles, or no thread could be
  // started. The record is copied: the caller may change it at once. May be called from
  // any thread, including from inside the previous task's end event.
  // taskKey, when given, receives the value that every event of the started task carries
  // as its `task` argument, before any event can come: the caller matches events to the
  // task that caused them with it.
  bool AddTask(const DownloadTask& task, intptr_t* taskKey = nullptr);

  // Asks the task with this key to end early: at once while no connection is reading a
  // body (it connects, waits for a head or waits to retry), otherwise once no body byte
  // has arrived for quietMs or the options' cancelGraceMs has passed (a picture that is
  // arriving may still arrive whole, but not at a trickle for hours). A
  // cancelled task leaves no file under a final name, removes its partial file (unless the
  // record's keepPartial keeps it) and still ends with kEventTaskEnded (not saved) as its
  // last event. False, changing nothing, when that task is not running (any more).
  bool Cancel(intptr_t taskKey, int quietMs = kCancelQuietMs);

  bool Busy() const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace pictavo
