#include "web/transfer/engine/transfer_service.h"

#include <mutex>

#include "web/transfer/engine/transfer_task.h"
#include "web/transfer/http/http_address.h"
#include "web/transfer/streams/connection_pool.h"
#include "web/transfer/streams/worker_threads.h"

namespace pictavo {
namespace {

// Events carry the task's own copy of the record, so its address is the key.
intptr_t KeyOf(const TransferTask& task) { return reinterpret_cast<intptr_t>(&task.Record()); }

}  // namespace

// Shared with the task threads, which may outlive the service when a stop times out.
struct TransferService::Core {
  TransferServiceOptions options;
  std::shared_ptr<std::mutex> eventLock = std::make_shared<std::mutex>();
  // Tasks and their connections run on threads kept between them.
  std::shared_ptr<WorkerThreads> workers = std::make_shared<WorkerThreads>();
  std::shared_ptr<ConnectionPool> pool;
  bool ownsPool = true;  // false: the pool is another service's, which shuts it down
  mutable std::mutex mutex;
  std::shared_ptr<TransferTask> current;  // null while idle
  int lastStopWait = 1000;
};

TransferService::TransferService(TransferServiceOptions options) : core_(std::make_shared<Core>()) {
  core_->options = options;
  core_->pool = std::make_shared<ConnectionPool>(core_->workers, options.spareIdleMs);
}

TransferService::TransferService(TransferServiceOptions options, TransferService& shareSparesWith)
    : core_(std::make_shared<Core>()) {
  core_->options = options;
  core_->pool = shareSparesWith.core_->pool;
  core_->ownsPool = false;
}

TransferService::~TransferService() {
  std::shared_ptr<TransferTask> task;
  int stopWait;
  {
    std::lock_guard lock(core_->mutex);
    task = core_->current;
    stopWait = task ? task->Record().stopWait : core_->lastStopWait;
  }
  if (task) task->Stop();
  if (core_->ownsPool) core_->pool->Shutdown();
  core_->workers->WaitIdle(stopWait);
  // A connection still inside a name lookup cannot be interrupted; it sees the stop as
  // soon as the lookup returns. Waiting for it keeps any thread from outliving the service.
  // Destroyed from inside its own end event, that event's thread is returning anyway.
  core_->workers->Shutdown();
  std::lock_guard lock(core_->mutex);
  core_->current.reset();
}

bool TransferService::AddTask(const DownloadTask& record, intptr_t* taskKey) {
  std::optional<HttpAddress> address = ParseHttpAddress(record.url);
  if (!address) return false;
  std::optional<HttpAddress> proxy;
  if (!record.proxy.empty()) {
    proxy = ParseProxyEndpoint(record.proxy);
    if (!proxy) return false;
  }
  std::string referer = record.referer.empty() ? DefaultReferer(record.url) : record.referer;
  if (HasControlBytes(referer)) return false;

  std::lock_guard lock(core_->mutex);
  if (core_->current) return false;

  DownloadTask copy = record;
  copy.flags |= kTransferDownloadFlag;
  auto task = std::make_shared<TransferTask>(std::move(copy), std::move(*address), std::move(proxy), std::move(referer),
                                             core_->options, core_->eventLock, core_->workers, core_->pool);
  std::weak_ptr<Core> weakCore = core_;
  const auto becomeIdle = [task, weakCore] {
    if (std::shared_ptr<Core> core = weakCore.lock()) {
      std::lock_guard lock(core->mutex);
      if (core->current == task) core->current.reset();
    }
  };
  // Before the task runs, so that the key is there before any event.
  if (taskKey) *taskKey = KeyOf(*task);
  const bool started = core_->workers->Run([task, becomeIdle] {
    // The task fails rather than the program when anything is thrown on its thread.
    try {
      task->Run(becomeIdle);
    } catch (...) {
      try {
        becomeIdle();
      } catch (...) {
      }
    }
  });
  if (!started) {
    if (taskKey) *taskKey = 0;
    return false;
  }
  core_->current = std::move(task);
  core_->lastStopWait = core_->current->Record().stopWait;
  return true;
}

bool TransferService::Cancel(intptr_t taskKey, int quietMs) {
  std::lock_guard lock(core_->mutex);
  if (!core_->current || KeyOf(*core_->current) != taskKey) return false;
  core_->current->Cancel(quietMs);
  return true;
}

bool TransferService::Busy() const {
  std::lock_guard lock(core_->mutex);
  return core_->current != nullptr;
}

}  // namespace pictavo
