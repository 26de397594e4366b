#include "web/transfer/engine/transfer_task.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "web/transfer/streams/connection_pool.h"
#include "web/transfer/files/free_name.h"
#include "web/transfer/files/part_file_rules.h"
#include "web/transfer/streams/tcp_stream.h"
#include "web/transfer/engine/transfer_connection.h"
#include "web/transfer/streams/worker_threads.h"

namespace pictavo {
namespace {

// The bytes go to a name beside the target and take the target's name only when all of
// them are there, so a failed or stopped task never leaves a broken file that looks saved.
constexpr int kPartNameTries = 10;
constexpr int kMinBlockSize = 512;
constexpr int kMaxBlockSize = 1 << 20;

std::string PartNameOf(const std::string& target, int attempt) {
  return attempt == 0 ? target + ".part" : target + ".part" + std::to_string(attempt);
}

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
  try {
    onIdle();
    Emit(kEventTaskEnded, reinterpret_cast<intptr_t>(&record_), saved ? EventValue(*saved) : 0,
         saved ? kTaskSaved : 0);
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

void TransferTask::BodyStarted() { ++receivingBodies_; }
void TransferTask::BodyEnded() { --receivingBodies_; }
void TransferTask::BodyBytesArrived() { lastBodyByteMs_ = std::max<int64_t>(1, NowMs()); }

bool TransferTask::RoomFor(int64_t size) {
  // Room is kept for the folder's other files and the system; a file that would leave
  // less than this fails before it is written.
  constexpr int64_t kDiskMarginBytes = 16 * 1024 * 1024;
  const std::optional<int64_t> free = FreeDiskBytes(record_.localPath);
  if (!free || size <= *free - kDiskMarginBytes) return true;
  Message("not enough disk space");
  Abort();
  return false;
}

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

int64_t TransferTask::TakeOverResumeFile() {
  if (record_.resumeFrom.empty()) return -1;
  std::unique_ptr<PartFile> file = PartFile::OpenExisting(record_.resumeFrom);
  const int64_t length = file ? file->Length() : -1;
  if (length < 0) return -1;
  const bool continuable = length > 0 && length <= record_.resumeSize;
  {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
    partPath_ = record_.resumeFrom;
    if (continuable) {
      written_.Add(0, length);
      heldSize_ = record_.resumeSize;
    }
  }
  // Still continuable as it was kept: a stop before the answer must not make the caller
  // forget the size it was kept for.
  ReportPartFile(continuable ? record_.resumeSize : -1);
  // A longer file than the one it was kept for is stale: the task starts over in it.
  if (!continuable && length > 0 && !StartOver()) return 0;
  return continuable ? length : 0;
}

bool TransferTask::StartOver() {
  bool truncated = false;
  {
    std::lock_guard lock(mutex_);
    written_ = WrittenSpans{};
    heldSize_ = -1;
    truncated = file_->Truncate(0);
    if (!truncated) {
      writeFailed_ = true;
      halt_ = true;
    }
  }
  if (!truncated) {
    Message("cannot write the file");
    return false;
  }
  // Its bytes are no longer the ones it was kept with: not to be continued until a size
  // is reported again.
  ReportPartFile(-1);
  return true;
}

void TransferTask::ReportPartFile(int64_t size) {
  if (record_.keepPartial) {
    Emit(kEventPartialFile, reinterpret_cast<intptr_t>(&record_), size < 0 ? -1 : EventValue(size),
         reinterpret_cast<intptr_t>(partPath_.c_str()));
  }
}

bool TransferTask::PrepareFile(intptr_t subject) {
  std::string target = record_.localPath;
  // The handler may keep naming files that exist; it gets as many turns as the rename rule.
  for (int asked = 0;; ++asked) {
    if (target.empty() || Stopped()) return false;
    if (!LocalFileExists(target)) {
      nameBase_ = target;
      break;
    }
    if (asked >= kMaxFreeNameNumber) return false;
    const int answer = Emit(kEventFileExists, subject, 0, 0);
    if (Stopped()) return false;
    if (answer == kExistingRename) {
      std::optional<std::string> free = FindFreeName(target, LocalFileExists);
      if (!free) {
        Message("no free file name");
        return false;
      }
      nameBase_ = target;
      target = *free;
      break;
    }
    if (answer != kExistingNameChosen) return false;
    target = record_.localPath;
  }
  if (file_) {  // taken over from an earlier task: it keeps its path until the rename
    targetPath_ = target;
    record_.localPath = target;
    return true;
  }
  for (int attempt = 0; attempt < kPartNameTries; ++attempt) {
    std::string part = PartNameOf(target, attempt);
    if (LocalFileExists(part)) continue;
    file_ = PartFile::Create(part);
    if (file_) {
      targetPath_ = target;
      partPath_ = part;
      record_.localPath = target;
      ReportPartFile(-1);
      return true;
    }
  }
  Message("cannot create the file");
  return false;
}

int TransferTask::StartPlan(int64_t size, int owner, int64_t firstByte) {
  Emit(kEventSizeKnown, reinterpret_cast<intptr_t>(&record_), EventValue(size),
       reinterpret_cast<intptr_t>(targetPath_.c_str()));
  bool inOrder = false;
  {
    std::lock_guard lock(mutex_);
    // A proxied request carries no Range line, so only one connection can be useful.
    const int connections = proxy_ || firstByte > 0 ? 1 : RangePlan::ConnectionCountFor(size, record_.maxConnections,
                                                                                          options_.minRangeBytes);
    plan_.emplace(size, connections, firstByte);
    heldSize_ = -1;
    if (proxy_) rangesRefused_ = true;
    plan_->Assign(0, owner);
    for (int i = 1; i < static_cast<int>(plan_->Segments().size()) && !halt_; ++i) LaunchConnection(i);
    inOrder = plan_->Segments().size() == 1;
  }
  // Written from the first byte on in order: what a stop leaves can be continued.
  if (size >= 0 && inOrder) ReportPartFile(size);
  return 0;
}

int64_t TransferTask::SegmentPos(int segment) {
  std::lock_guard lock(mutex_);
  return plan_->Segments()[segment].pos;
}

int64_t TransferTask::SegmentEnd(int segment) {
  std::lock_guard lock(mutex_);
  return plan_->Segments()[segment].end;
}

bool TransferTask::SegmentFinishedFor(int segment, int owner) {
  std::lock_guard lock(mutex_);
  return plan_->SegmentDone(segment) || !plan_->Owns(segment, owner);
}

int64_t TransferTask::Size() {
  std::lock_guard lock(mutex_);
  return plan_->Size();
}

bool TransferTask::LearnSize(int64_t size) {
  int64_t toCome = 0;
  {
    std::lock_guard lock(mutex_);
    if (plan_->Size() == size) return true;
    if (!plan_->LearnSize(size)) return false;
    toCome = size - plan_->BytesWritten();
  }
  // A plan without a size is one segment, written in order.
  ReportPartFile(size);
  return RoomFor(toCome);
}

int64_t TransferTask::Take(int segment, int owner, int64_t available, int64_t* offset) {
  std::lock_guard lock(mutex_);
  return plan_->Take(segment, owner, available, offset);
}

bool TransferTask::Write(int64_t offset, const char* data, size_t size) {
  if (file_->WriteAt(offset, data, size)) {
    std::lock_guard lock(mutex_);
    written_.Add(offset, offset + static_cast<int64_t>(size));
    return true;
  }
  std::lock_guard lock(mutex_);
  writeFailed_ = true;
  halt_ = true;
  return false;
}

bool TransferTask::AlreadyHolds(int64_t offset, std::string_view data) {
  std::vector<std::pair<int64_t, int64_t>> parts;
  {
    std::lock_guard lock(mutex_);
    parts = written_.Within(offset, offset + static_cast<int64_t>(data.size()));
  }
  std::string held;
  for (const auto& [from, to] : parts) {
    held.resize(static_cast<size_t>(to - from));
    if (!file_->ReadAt(from, held.data(), held.size())) return false;
    if (held != data.substr(static_cast<size_t>(from - offset), held.size())) return false;
  }
  return true;
}

void TransferTask::EndOfStream(int segment) {
  std::lock_guard lock(mutex_);
  sizeFromEnd_ = true;
  plan_->EndOfStream(segment);
}

std::optional<RangeClaim> TransferTask::ClaimFurther(int owner, int64_t streamPosition) {
  std::lock_guard lock(mutex_);
  std::optional<RangeClaim> claim =
      plan_->ClaimFurther(owner, streamPosition, options_.minRangeBytes, !rangesRefused_);
  // Without ranges a new request fetches the whole file again: leave the bytes to a
  // stream that is still running, or to the connection started once all have ended.
  if (rangesRefused_ && claim && !claim->continuesStream && activeConnections_ > 1) {
    plan_->Release(claim->segment, owner);
    return std::nullopt;
  }
  return claim;
}

void TransferTask::Release(int segment, int owner) {
  std::lock_guard lock(mutex_);
  plan_->Release(segment, owner);
}

void TransferTask::MarkRangesRefused() {
  std::lock_guard lock(mutex_);
  rangesRefused_ = true;
}

bool TransferTask::RangesRefused() {
  std::lock_guard lock(mutex_);
  return rangesRefused_;
}

bool TransferTask::HandBackIfOthers(int segment, int owner) {
  std::lock_guard lock(mutex_);
  if (activeConnections_ <= 1) return false;
  plan_->Release(segment, owner);
  return true;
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

std::optional<int64_t> TransferTask::Finish() {
  if (!file_) return std::nullopt;
  // A cancel does not throw away bytes that are all in: one that came as the last
  // connection was ending still finds the whole file. Not so for a body whose size no
  // answer told: it ended with the close, and a close that met a cancel proves no end.
  const bool complete = !stopped_ && !aborted_ && !writeFailed_ && !(cancelled_ && sizeFromEnd_) && plan_ &&
                        plan_->Complete();
  if (complete) {
    const bool closed = file_->Close();
    file_.reset();
    if (closed && Publish()) return plan_->Size();
    RemoveLocalFile(partPath_);
    return std::nullopt;
  }
  // A stop or a cancel keeps what a later task can continue; a failure keeps nothing.
  const bool keep = record_.keepPartial && (stopped_ || cancelled_) && !aborted_ && !writeFailed_ && !failed_;
  const int64_t kept = keep ? KeptLength() : 0;
  const bool cut = kept > 0 && file_->Truncate(kept);
  const bool closed = file_->Close();
  file_.reset();
  if (!cut || !closed) RemoveLocalFile(partPath_);
  return std::nullopt;
}

int64_t TransferTask::KeptLength() {
  std::lock_guard lock(mutex_);
  if (sizeFromEnd_) return 0;  // no answer told the size
  return KeptPartLength(written_, plan_ ? plan_->Size() : heldSize_, plan_ && plan_->Segments().size() > 1);
}

bool TransferTask::Publish() {
  std::string target = targetPath_;
  for (int tries = 0; tries < kMaxFreeNameNumber; ++tries) {
    if (RenameWithoutReplacing(partPath_, target)) {
      record_.localPath = target;
      return true;
    }
    if (!LocalFileExists(target)) return false;  // the rename failed for another reason
    std::optional<std::string> free = FindFreeName(nameBase_, LocalFileExists);
    if (!free) {
      Message("no free file name");
      return false;
    }
    target = *free;
  }
  return false;
}

}  // namespace pictavo
