#include "web/transfer/engine/transfer_task.h"

#include <algorithm>
#include <chrono>

#include "web/transfer/engine/transfer_connection.h"
#include "web/transfer/streams/connection_pool.h"
#include "web/transfer/streams/tcp_stream.h"
#include "web/transfer/streams/worker_threads.h"

namespace pictavo {
namespace {

constexpr int kMinBlockSize = 512;
constexpr int kMaxBlockSize = 1 << 20;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

intptr_t EventValue(int64_t value) {
  // A 32-bit event value cannot carry sizes above 2 GB; -1 says so rather than a wrapped number.
  return value >= INTPTR_MIN && value <= INTPTR_MAX ? static_cast<intptr_t>(value) : -1;
}

TransferTask::TransferTask(DownloadTask record, HttpAddress address, std::optional<HttpAddress> proxy,
                           std::string referer, const TransferServiceOptions& options,
                           std::shared_ptr<std::mutex> eventLock, std::shared_ptr<WorkerThreads> workers,
                           std::shared_ptr<ConnectionPool> pool)
    : record_(std::move(record)),
      proxy_(std::move(proxy)),
      referer_(std::move(referer)),
      options_(options),
      eventLock_(std::move(eventLock)),
      workers_(std::move(workers)),
      pool_(std::move(pool)),
      limiter_(record_.speedLimit),
      address_(std::move(address)) {
  // The block size sizes receive buffers: a record's value must not make them absurd.
  record_.blockSize = std::clamp(record_.blockSize, kMinBlockSize, kMaxBlockSize);
}

TransferTask::~TransferTask() = default;

void TransferTask::Run(const std::function<void()>& onIdle) {
  // Nothing thrown here may end the program: the task fails instead, and its connections
  // are still waited for, so that none outlives it.
  {
    std::unique_lock lock(mutex_);
    try {
      if (LaunchConnection(-1)) Supervise(lock);
    } catch (...) {
      aborted_ = true;
      halt_ = true;
    }
    allEnded_.wait(lock, [this] { return activeConnections_ == 0; });
  }
  // No connection is added once all have ended, and each has made its last call into the
  // task (ConnectionEnded): the file and the plan are the task's alone now.
  std::optional<int64_t> saved;
  try {
    saved = Finish();
  } catch (...) {
    saved.reset();
    file_.reset();
    if (!partPath_.empty()) RemoveLocalFile(partPath_);
  }
  settled_ = true;
  // A cancel asked for meanwhile wins: the program wants the task gone, not tried again.
  const bool busy = !saved && hostBusy_ && !cancelAsked_;
  try {
    if (busy) {
      const int64_t waitMs = hostBusyWaitMs_;
      Emit(kEventHostBusy, reinterpret_cast<intptr_t>(&record_),
           waitMs < 0 ? -1 : static_cast<intptr_t>(std::min<int64_t>(waitMs, INT32_MAX)), 0);
    }
    onIdle();
    Emit(kEventTaskEnded, reinterpret_cast<intptr_t>(&record_), saved ? EventValue(*saved) : 0,
         saved  ? kTaskSaved
         : busy ? kTaskHostBusy
                : 0);
  } catch (...) {
    // The end event was the last word; a handler that throws has nobody left to tell.
  }
}

void TransferTask::Supervise(std::unique_lock<std::mutex>& lock) {
  while (activeConnections_ > 0) {
    if (cancelAsked_ && !halt_) {
      if (CancelDue()) {
        cancelled_ = true;
        halt_ = true;
        continue;
      }
      // Whether the body has gone quiet is a matter of time: look again soon.
      allEnded_.wait_for(lock, std::chrono::milliseconds(kStopCheckMs));
      continue;
    }
    allEnded_.wait(lock, [this] { return activeConnections_ == 0 || (cancelAsked_ && !halt_); });
  }
}

bool TransferTask::CancelDue() const {
  if (receivingBodies_ == 0) return true;
  if (NowMs() - cancelAskedMs_ >= options_.cancelGraceMs) return true;
  const int64_t last = lastBodyByteMs_;
  return last == 0 || NowMs() - last >= cancelQuietMs_;
}

void TransferTask::Stop() {
  stopped_ = true;
  halt_ = true;
}

void TransferTask::Cancel(int quietMs) {
  std::lock_guard lock(mutex_);
  cancelQuietMs_ = std::max(0, quietMs);
  if (!cancelAsked_) cancelAskedMs_ = NowMs();
  cancelAsked_ = true;
  allEnded_.notify_all();
  pool_->CloseAll();
}

void TransferTask::Abort() {
  aborted_ = true;
  halt_ = true;
}

void TransferTask::HostBusy(int64_t waitMs) {
  hostBusyWaitMs_ = waitMs;
  hostBusy_ = true;
  halt_ = true;
}

void TransferTask::BodyStarted() { ++receivingBodies_; }
void TransferTask::BodyEnded() { --receivingBodies_; }
void TransferTask::BodyBytesArrived() { lastBodyByteMs_ = std::max<int64_t>(1, NowMs()); }

bool TransferTask::LaunchConnection(int segment) {
  const int id = nextConnectionId_++;
  if (segment >= 0) plan_->Assign(segment, id);
  connections_.push_back(std::make_unique<TransferConnection>(*this, id, segment));
  TransferConnection* connection = connections_.back().get();
  bool started = false;
  try {
    std::shared_ptr<TransferTask> self = shared_from_this();
    started = workers_->Run([self, connection] { connection->Run(); });
  } catch (...) {
  }
  if (!started) {
    connections_.pop_back();
    if (segment >= 0) plan_->Release(segment, id);
    return false;
  }
  ++activeConnections_;
  return true;
}

std::unique_ptr<TransferStream> TransferTask::TakeOpenedAhead(const HttpAddress& peer) {
  return pool_->Take(peer, record_.connectTimeout, halt_);
}

void TransferTask::OpenAhead(const HttpAddress& peer) {
  if (!halt_ && !cancelAsked_) pool_->OpenAhead(peer, record_.connectTimeout);
}

HttpAddress TransferTask::CurrentAddress() {
  std::lock_guard lock(mutex_);
  return address_;
}

void TransferTask::SetAddress(const HttpAddress& address) {
  std::lock_guard lock(mutex_);
  address_ = address;
}

int TransferTask::Emit(int code, intptr_t subject, intptr_t value1, intptr_t value2) {
  if (stopped_ || record_.eventCallback == nullptr) return 0;
  std::lock_guard lock(*eventLock_);
  return record_.eventCallback(code, subject, value1, value2, reinterpret_cast<intptr_t>(&record_));
}

void TransferTask::Message(const std::string& text) {
  if (stopped_ || record_.messageCallback == nullptr) return;
  std::lock_guard lock(*eventLock_);
  record_.messageCallback(reinterpret_cast<intptr_t>(&record_), text.c_str());
}

void TransferTask::ConnectionEnded(bool fatal) {
  std::lock_guard lock(mutex_);
  if (fatal) fatal_ = true;
  // A connection that the halt itself ended reports a failure too; that is no failure of the file.
  if (fatal && !halt_) failed_ = true;
  --activeConnections_;
  // The bytes that connections gave up are fetched by one more connection. Each such
  // connection follows the same retry rules; the bound only guards against a server
  // that keeps refusing in ways that never cost a retry.
  const int restartLimit = 2 * std::max(1, record_.maxConnections) + 4;
  if (activeConnections_ == 0 && !halt_ && !fatal_ && plan_ && !plan_->Complete() && restarts_ < restartLimit) {
    const int segment = plan_->FirstUnowned();
    if (segment >= 0 && LaunchConnection(segment)) ++restarts_;
  }
  if (activeConnections_ == 0) allEnded_.notify_all();
}

}  // namespace pictavo
