#pragma once
// The transfer service tells of its tasks through one plain routine of numbered events
// and intptr_t values; the program's own code hears typed calls instead. The routine
// reaches the one sink that listens through this route, the only place that knows the
// numbers and what each value carries.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "web/transfer/engine/download_task.h"

namespace pictavo {

// How a task ended.
struct TaskEnd {
  bool saved = false;     // complete under its final name
  int64_t size = 0;       // bytes saved; -1 when the count did not fit
  bool hostBusy = false;  // the host turned it away (kEventHostBusy came first)
};

// Called on the service's threads with the task's key (the service's own copy of the
// record; see TaskRecordOf) while the route is up.
class TransferEventSink {
 public:
  virtual void OnPartialFile(intptr_t task, int64_t size, std::string_view partPath) = 0;
  virtual void OnHostBusy(intptr_t task, std::optional<int64_t> retryAfterMs) = 0;
  virtual void OnPublishing(intptr_t task, int64_t size, std::string_view finalPath) = 0;
  virtual void OnRetrying(intptr_t task, int tries) = 0;
  virtual void OnTaskEnded(intptr_t task, const TaskEnd& end) = 0;

 protected:
  ~TransferEventSink() = default;
};

// The record a task's events are about: alive while its events come, and only for a
// task the sink itself added.
inline const DownloadTask& TaskRecordOf(intptr_t task) { return *reinterpret_cast<const DownloadTask*>(task); }

class TransferEventRoute {
 public:
  // Routes every event to `sink` until the route goes; one route at a time.
  explicit TransferEventRoute(TransferEventSink& sink);
  // Waits for a call still inside the sink.
  ~TransferEventRoute();
  TransferEventRoute(const TransferEventRoute&) = delete;
  TransferEventRoute& operator=(const TransferEventRoute&) = delete;

  // For DownloadTask::eventCallback.
  static TransferEventRoutine Routine();
};

}  // namespace pictavo
