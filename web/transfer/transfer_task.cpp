/*
 * Runs one download from its first connection to the finished file. Run launches connection 0 and
 * sleeps until the count of active connections falls to zero. PrepareFile has to succeed before
 * StartPlan, which reports the chosen path, divides the file into segments and launches the other
 * connections. The segment plan is shared under mutex_, while bytes are written outside that lock.
 * Finish comes last, when the connection threads are joined, and either renames the part file or
 * removes it.
 */
#include "web/transfer/transfer_task.h"

#include <system_error>

#include "web/transfer/free_name.h"
#include "web/transfer/transfer_connection.h"

namespace pictavo {
namespace {

// The bytes go to a name beside the target and take the target's name only when all of
// them are there, so a failed or stopped task never leaves a broken file that looks saved.
constexpr int kPartNameTries = 10;

std::string PartNameOf(const std::string& target, int attempt) {
  return attempt == 0 ? target + ".part" : target + ".part" + std::to_string(attempt);
}

}  // namespace

// The limiter reads record_ because the parameter has been moved from by then, so record_ must be
// declared before limiter_.
TransferTask::TransferTask(DownloadTask record, HttpAddress address, std::optional<HttpAddress> proxy,
                           std::string referer, const TransferServiceOptions& options,
                           std::shared_ptr<std::mutex> eventLock)
    : record_(std::move(record)),
      proxy_(std::move(proxy)),
      referer_(std::move(referer)),
      options_(options),
      eventLock_(std::move(eventLock)),
      limiter_(record_.speedLimit),
      address_(std::move(address)) {}

TransferTask::~TransferTask() {
  for (std::thread& t : threads_) {
    // Destroying a joinable std::thread ends the program. Run empties threads_ once it has joined
    // them, so this matters only when Run was left early.
    if (t.joinable()) t.detach();
  }
}

void TransferTask::Run(const std::function<void()>& onIdle) {
  {
    std::unique_lock lock(mutex_);
    if (LaunchConnection(0, -1)) {
      allEnded_.wait(lock, [this] { return activeConnections_ == 0; });
    }
  }
  // No connection is added once all have ended, so the list is stable here.
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  const int64_t saved = Finish();
  settled_ = true;
  // Going idle before the end event lets the handler add the next task from inside that event.
  onIdle();
  Emit(kEventTaskEnded, reinterpret_cast<intptr_t>(&record_), saved, 0);
}

// Silences further events and makes Finish discard the file. A failed write sets halt_ alone, so
// its end event still goes out, with 0 bytes saved.
void TransferTask::Stop() {
  stopped_ = true;
  halt_ = true;
}

// The caller holds mutex_. The new thread may run before the count is raised, but ConnectionEnded
// needs the same lock and so cannot lower it too early.
bool TransferTask::LaunchConnection(int id, int segment) {
  connections_.push_back(std::make_unique<TransferConnection>(*this, id, segment));
  TransferConnection* connection = connections_.back().get();
  try {
    threads_.emplace_back([connection] { connection->Run(); });
  } catch (const std::system_error&) {
    // The segment was assigned before the launch; releasing it lets another connection claim it.
    // Connection 0 starts with -1, when there is no plan yet.
    if (segment >= 0) plan_->Release(segment);
    return false;
  }
  ++activeConnections_;
  return true;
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
  // The lock is shared with the service's other tasks, so a new task's events wait until the
  // previous end event has returned. It is not recursive: nothing called from a handler may emit
  // on the same thread.
  std::lock_guard lock(*eventLock_);
  return record_.eventCallback(code, subject, value1, value2, reinterpret_cast<intptr_t>(&record_));
}

void TransferTask::Message(const std::string& text) {
  if (stopped_ || record_.messageCallback == nullptr) return;
  std::lock_guard lock(*eventLock_);
  record_.messageCallback(reinterpret_cast<intptr_t>(&record_), text.c_str());
}

bool TransferTask::PrepareFile(intptr_t subject) {
  std::string target = record_.localPath;
  // The handler may keep naming files that exist; it gets as many turns as the rename rule.
  for (int asked = 0;; ++asked) {
    if (target.empty() || Stopped()) return false;
    if (!LocalFileExists(target)) break;
    if (asked >= kMaxFreeNameNumber) return false;
    const int answer = Emit(kEventFileExists, subject, 0, 0);
    if (Stopped()) return false;
    if (answer == kExistingRename) {
      std::optional<std::string> free = FindFreeName(target, LocalFileExists);
      if (!free) {
        Message("no free file name");
        return false;
      }
      target = *free;
      break;
    }
    if (answer != kExistingNameChosen) return false;
    // The handler has put its new choice into the record; the loop checks that name as well.
    target = record_.localPath;
  }
  // For a.jpg this tries a.jpg.part, then a.jpg.part1 up to a.jpg.part9, moving on when a name is
  // taken or cannot be created.
  for (int attempt = 0; attempt < kPartNameTries; ++attempt) {
    std::string part = PartNameOf(target, attempt);
    if (LocalFileExists(part)) continue;
    file_ = NewFile::Create(part);
    if (file_) {
      targetPath_ = target;
      partPath_ = part;
      record_.localPath = target;
      return true;
    }
  }
  Message("cannot create the file");
  return false;
}

int TransferTask::StartPlan(int64_t size, int owner) {
  // Sent before mutex_ is taken, so a slow handler does not block methods that need it, and before
  // any further connection starts.
  Emit(kEventSizeKnown, reinterpret_cast<intptr_t>(&record_), static_cast<intptr_t>(size),
       reinterpret_cast<intptr_t>(targetPath_.c_str()));
  std::lock_guard lock(mutex_);
  // A proxied request carries no Range line, so only one connection can be useful.
  const int connections = proxy_ ? 1 : RangePlan::ConnectionCountFor(size, record_.maxConnections,
                                                                       options_.minRangeBytes);
  plan_.emplace(size, connections);
  if (proxy_) rangesUnsupported_ = true;
  plan_->Assign(0, owner);
  // Segment 0 belongs to the caller. With three segments, connections 1 and 2 start here, each
  // owning the segment of its own number.
  for (int i = 1; i < static_cast<int>(plan_->Segments().size()) && !halt_; ++i) {
    plan_->Assign(i, i);
    LaunchConnection(i, i);
  }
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

bool TransferTask::SegmentDone(int segment) {
  std::lock_guard lock(mutex_);
  return plan_->SegmentDone(segment);
}

bool TransferTask::SizeKnown() {
  std::lock_guard lock(mutex_);
  return plan_->Size() >= 0;
}

int64_t TransferTask::Take(int segment, int64_t available, int64_t* offset) {
  std::lock_guard lock(mutex_);
  return plan_->Take(segment, available, offset);
}

// Only the failure path locks, so connections can write at different offsets at once. One failure
// halts the whole task.
bool TransferTask::Write(int64_t offset, const char* data, size_t size) {
  if (file_->WriteAt(offset, data, size)) return true;
  std::lock_guard lock(mutex_);
  writeFailed_ = true;
  halt_ = true;
  return false;
}

void TransferTask::EndOfStream(int segment) {
  std::lock_guard lock(mutex_);
  plan_->EndOfStream(segment);
}

std::optional<RangeClaim> TransferTask::ClaimFurther(int owner, int64_t streamPosition) {
  std::lock_guard lock(mutex_);
  if (rangesUnsupported_) {
    // Only a continuation of the open stream, or a restart when nobody else is left.
    std::optional<RangeClaim> claim = plan_->ClaimFurther(owner, streamPosition, options_.minRangeBytes, false);
    // The count includes the caller. Without ranges a new request cannot start in mid-file, so the
    // claim is given back while others still run.
    if (claim && !claim->continuesStream && activeConnections_ > 1) {
      plan_->Release(claim->segment);
      return std::nullopt;
    }
    return claim;
  }
  return plan_->ClaimFurther(owner, streamPosition, options_.minRangeBytes, true);
}

void TransferTask::Release(int segment) {
  std::lock_guard lock(mutex_);
  plan_->Release(segment);
}

// Checking, releasing and counting down under one lock keeps the last two connections from both
// giving up: the first sees 2 and leaves 1, the second sees 1, gets false and keeps its segment.
bool TransferTask::HandBackIfOthers(int segment) {
  std::lock_guard lock(mutex_);
  if (activeConnections_ <= 1) return false;
  plan_->Release(segment);
  --activeConnections_;
  return true;
}

bool TransferTask::RangesUnsupported() {
  std::lock_guard lock(mutex_);
  return rangesUnsupported_;
}

void TransferTask::MarkRangesUnsupported() {
  std::lock_guard lock(mutex_);
  rangesUnsupported_ = true;
}

void TransferTask::ConnectionEnded(bool handedBack) {
  std::lock_guard lock(mutex_);
  // HandBackIfOthers has already counted this connection out; a second decrement would wake Run
  // too early.
  if (!handedBack) --activeConnections_;
  if (activeConnections_ == 0) allEnded_.notify_all();
}

int64_t TransferTask::Finish() {
  if (!file_) return 0;
  const bool complete = !stopped_ && !writeFailed_ && plan_ && plan_->Complete();
  const bool closed = file_->Close();
  file_.reset();
  // The file is closed before the rename. If something has taken the target name meanwhile, it is
  // kept and the part file is removed instead.
  if (complete && closed && RenameWithoutReplacing(partPath_, targetPath_)) return plan_->Size();
  RemoveLocalFile(partPath_);
  return 0;
}

}  // namespace pictavo
