#include "web/transfer/transfer_service.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "web/transfer/http_address.h"
#include "web/transfer/transfer_task.h"

namespace pictavo {
namespace {

// Events carry the task's own copy of the record, so its address is the key.
intptr_t KeyOf(const TransferTask& task) { return reinterpret_cast<intptr_t>(&task.Record()); }

}  // namespace

// Shared with the task threads, which may outlive the service when a stop times out.
struct TransferService::Core {
  struct TaskThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> exited;
  };

  TransferServiceOptions options;
  std::shared_ptr<std::mutex> eventLock = std::make_shared<std::mutex>();
  mutable std::mutex mutex;
  std::shared_ptr<TransferTask> current;  // null while idle
  int lastStopWait = 1000;
  std::vector<TaskThread> threads;

  // Joins the task threads that have returned; mutex held. A thread never joins itself:
  // a task may be added from inside the previous task's end event.
  void ReapExited() {
    for (auto it = threads.begin(); it != threads.end();) {
      if (it->exited->load() && it->thread.get_id() != std::this_thread::get_id()) {
        it->thread.join();
        it = threads.erase(it);
      } else {
        ++it;
      }
    }
  }
};

TransferService::TransferService(TransferServiceOptions options) : core_(std::make_shared<Core>()) {
  core_->options = options;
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
  auto allExited = [this] {
    std::lock_guard lock(core_->mutex);
    core_->ReapExited();
    for (const Core::TaskThread& t : core_->threads) {
      if (t.thread.get_id() != std::this_thread::get_id()) return false;
    }
    return true;
  };
  for (int waited = 0; !allExited() && waited < stopWait; waited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A connection still inside a name lookup cannot be interrupted; it sees the stop as
  // soon as the lookup returns. Waiting for it keeps any thread from outliving the service.
  std::vector<Core::TaskThread> left;
  {
    std::lock_guard lock(core_->mutex);
    left = std::move(core_->threads);
    core_->threads.clear();
  }
  for (Core::TaskThread& t : left) {
    if (t.thread.get_id() == std::this_thread::get_id()) {
      t.thread.detach();  // destroyed from inside its own end event: it is returning anyway
    } else {
      t.thread.join();
    }
  }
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
  core_->ReapExited();
  if (core_->current) return false;

  DownloadTask copy = record;
  copy.flags |= kTransferDownloadFlag;
  auto task = std::make_shared<TransferTask>(std::move(copy), std::move(*address), std::move(proxy),
                                             std::move(referer), core_->options, core_->eventLock);
  auto exited = std::make_shared<std::atomic<bool>>(false);
  std::weak_ptr<Core> weakCore = core_;
  const auto becomeIdle = [task, weakCore] {
    if (std::shared_ptr<Core> core = weakCore.lock()) {
      std::lock_guard lock(core->mutex);
      if (core->current == task) core->current.reset();
    }
  };
  // Before the thread starts, so that the key is there before any event.
  if (taskKey) *taskKey = KeyOf(*task);
  try {
    core_->threads.reserve(core_->threads.size() + 1);
    std::thread thread([task, exited, becomeIdle] {
      // The task fails rather than the program when anything is thrown on its thread.
      try {
        task->Run(becomeIdle);
      } catch (...) {
        try {
          becomeIdle();
        } catch (...) {
        }
      }
      exited->store(true);
    });
    core_->threads.push_back({std::move(thread), exited});
  } catch (...) {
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
