// A task's range plan as its connections share it: the segments they hold, the bytes they
// take, the size they learn and the ranges they claim once their own is done.
#include "web/transfer/engine/transfer_task.h"

namespace pictavo {

int TransferTask::StartPlan(int64_t size, int owner, int64_t firstByte) {
  Emit(kEventSizeKnown, reinterpret_cast<intptr_t>(&record_), EventValue(size),
       reinterpret_cast<intptr_t>(targetPath_.c_str()));
  bool inOrder = false;
  {
    std::lock_guard lock(mutex_);
    // A proxied request carries no Range line, so only one connection can be useful.
    const int connections = proxy_ || firstByte > 0
                                ? 1
                                : RangePlan::ConnectionCountFor(size, record_.maxConnections, options_.minRangeBytes);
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

void TransferTask::EndOfStream(int segment) {
  std::lock_guard lock(mutex_);
  sizeFromEnd_ = true;
  plan_->EndOfStream(segment);
}

std::optional<RangeClaim> TransferTask::ClaimFurther(int owner, int64_t streamPosition) {
  std::lock_guard lock(mutex_);
  std::optional<RangeClaim> claim = plan_->ClaimFurther(owner, streamPosition, options_.minRangeBytes, !rangesRefused_);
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

}  // namespace pictavo
