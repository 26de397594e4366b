#include "web/transfer/engine/transfer_connection.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "web/transfer/engine/connection_task.h"
#include "web/transfer/files/part_file_rules.h"

namespace pictavo {
namespace {

// A Retry-After date is counted from this when the answer carries no Date of its own.
int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void TransferConnection::Run() {
  // Nothing thrown on this thread (a failed allocation, an event routine that throws) may
  // end the program: the task fails instead, with its events.
  Step step = Step::kFailed;
  try {
    step = Work();
  } catch (...) {
    task_.Abort();
  }
  DropStream();
  const bool ok = step == Step::kDone || step == Step::kHandedBack;
  if (!ok && segment_ >= 0) task_.Release(segment_, id_);
  try {
    const intptr_t reached = segment_ >= 0 ? EventValue(task_.SegmentPos(segment_)) : 0;
    task_.Emit(ok ? kEventConnectionEnded : kEventConnectionFailed, Subject(), reached, 0);
  } catch (...) {
    task_.Abort();
  }
  task_.ConnectionEnded(step == Step::kFailed);
}

TransferConnection::Step TransferConnection::Work() {
  task_.Emit(kEventConnectionStarted, Subject(), 0, 0);
  Step step;
  if (segment_ < 0) {
    step = RunFirst();
  } else {
    task_.Emit(kEventFirstRange, Subject(), EventValue(task_.SegmentPos(segment_)),
               EventValue(task_.SegmentEnd(segment_)));
    step = FetchSegment();
  }
  while (step == Step::kDone && !task_.Halt()) {
    const bool streamGoesOn = stream_.IsOpen() && !(bodyComplete_ && pending_.empty());
    std::optional<RangeClaim> claim = task_.ClaimFurther(id_, streamGoesOn ? streamPos_ : -1);
    if (!claim) break;
    if (!claim->continuesStream) DropStream();
    segment_ = claim->segment;
    task_.Emit(kEventFurtherRange, Subject(), EventValue(claim->start), EventValue(claim->end));
    step = FetchSegment();
  }
  return step;
}

TransferConnection::Step TransferConnection::RunFirst() {
  // A part file an earlier task left is continued by range: its last bytes are asked for
  // again, to prove the file on the server is still the one it holds.
  const int64_t partLength = task_.TakeOverResumeFile();
  if (task_.Halt()) return Step::kStopped;
  std::optional<int64_t> from;
  if (partLength > 0) from = ResumeRangeStart(partLength);
  HttpAddress address = task_.CurrentAddress();
  const bool busyEndsTask = task_.Record().hostBusyEndsTask;
  // The part's own validator: a server whose file changed since answers the whole file.
  const std::string validator = task_.Record().resumeValidator;
  int redirects = 0;
  ResponseHead head;
  for (;;) {
    const Answer answer = Request(address, from, from ? validator : std::string_view(), &head);
    if (answer == Answer::kStopped) return Step::kStopped;
    if (answer == Answer::kBad && !from) return Step::kFailed;
    if (answer == Answer::kInsecure) return FailInsecure();
    if (answer == Answer::kTurnedAway && busyEndsTask) return EndHostBusy(std::nullopt);
    if (answer == Answer::kNetwork || answer == Answer::kTurnedAway) {
      if (!WaitBeforeRetry()) return Step::kFailed;
      continue;
    }
    if (answer == Answer::kOk && (head.status == 301 || head.status == 302)) {
      std::optional<HttpAddress> next = ResolveLocation(address, head.location);
      if (!next || ++redirects > task_.Options().redirectLimit) {
        task_.Message("bad redirect");
        return Step::kFailed;
      }
      address = *next;
      task_.SetAddress(address);
      DropStream();
      continue;
    }
    // Before any byte is written, and before a part taken over is touched.
    if (answer == Answer::kOk && busyEndsTask && (head.status == 503 || head.status == 429)) {
      return EndHostBusy(head.RetryAfterMs(NowSeconds()));
    }
    if (!from) break;
    if (answer == Answer::kOk && AnswerContinuesPart(head, *from, partLength, task_.Record().resumeSize) &&
        !ContinuesAnotherVersion(head)) {
      const Body overlap = CompareOverlap(*from, partLength);
      if (overlap == Body::kMore) {
        // An answer without validators leaves the part the one it came with.
        if (std::string own = head.RangeValidator(); !own.empty()) task_.TakeValidator(std::move(own));
        return ContinuePart(partLength);
      }
      if (overlap == Body::kStopped) return Step::kStopped;
      if (overlap == Body::kInsecure) return FailInsecure();
      if (overlap == Body::kNetwork) {
        DropStream();
        if (!WaitBeforeRetry()) return Step::kFailed;
        continue;
      }
    }
    // Any other answer: the part cannot be continued, and the task fetches the whole file
    // in it as a new task would. A whole file sent instead of the range is that answer.
    task_.Message("the part file starts over");
    task_.StartOver();
    from.reset();
    if (answer == Answer::kOk && head.status == 200) break;
    DropStream();
  }
  int64_t size = -1;
  if (head.status == 200) {
    size = head.contentLength.value_or(-1);
  } else if (head.status == 206 && head.contentRange && head.contentRange->first == 0) {
    size = head.contentRange->total.value_or(-1);
  } else {
    task_.Message("HTTP status " + std::to_string(head.status));
    // The file is not there for us, and waiting will not bring it: a part of it goes too.
    if (head.status >= 400 && head.status < 500 && head.status != 408 && head.status != 429) task_.MarkFileGone();
    return Step::kFailed;
  }
  if (head.chunked) size = -1;
  endProvesFile_ = head.status == 200;
  if (size >= 0 && !task_.RoomFor(size)) return Step::kFailed;
  task_.TakeValidator(head.RangeValidator());
  if (!task_.PrepareFile(Subject())) return Step::kFailed;
  segment_ = task_.StartPlan(size, id_, 0);
  task_.Emit(kEventFirstRange, Subject(), 0, size < 0 ? -1 : EventValue(task_.SegmentEnd(segment_)));
  streamPos_ = 0;
  posAtOpen_ = 0;
  return FetchSegment();
}

TransferConnection::Step TransferConnection::FetchSegment() {
  for (;;) {
    if (task_.Halt()) return Step::kStopped;
    if (task_.SegmentFinishedFor(segment_, id_)) return Step::kDone;
    if (!stream_.IsOpen()) {
      if (std::optional<Step> end = OpenStream()) return *end;
      if (!stream_.IsOpen()) continue;  // waited after a network failure
    }
    MarkReceiving(true);
    const Body body = ReadBody();
    switch (body) {
      case Body::kMore:
        break;
      case Body::kSegmentDone:
        return Step::kDone;
      case Body::kStreamEnded: {
        if (task_.Size() < 0) {
          if (endProvesFile_) {
            // The file ends with this answer, unless the answer fell short of bytes
            // written before, or only the close ended a picture that lacks its own end:
            // then it was not the whole file.
            if (streamPos_ == task_.SegmentPos(segment_)) {
              if (chunked_ || !cutDetector_.CutBeforePictureEnd()) {
                task_.EndOfStream(segment_);
                return Step::kDone;
              }
              task_.Message("the body ends before the picture does");
            }
            DropStream();
            if (!WaitBeforeRetry()) return Step::kFailed;
            break;
          }
          // A range of a file whose size nobody told: the rest is asked for. A range
          // that brought nothing new counts as a failed try.
          const bool progressed = task_.SegmentPos(segment_) > posAtOpen_;
          DropStream();
          if (!progressed && !WaitBeforeRetry()) return Step::kFailed;
          break;
        }
        // The stream ended before the held bytes. A response that delivered all it
        // announced (a server that sends ranges shorter than asked) is no failure; one
        // cut short is retried.
        const bool deliveredAll = !chunked_ && bodyLeft_ == 0;
        DropStream();
        if (!deliveredAll && !WaitBeforeRetry()) return Step::kFailed;
        break;
      }
      case Body::kNetwork:
        DropStream();
        if (!WaitBeforeRetry()) return Step::kFailed;
        break;
      case Body::kInsecure:
        return FailInsecure();
      case Body::kWriteFailed:
      case Body::kTooLong:
      case Body::kChanged:
        return Step::kFailed;
      case Body::kStopped:
        return Step::kStopped;
    }
  }
}

TransferConnection::Step TransferConnection::FailInsecure() {
  DropStream();
  task_.Abort();
  return Step::kFailed;
}

TransferConnection::Step TransferConnection::EndHostBusy(std::optional<int64_t> waitMs) {
  DropStream();
  task_.Message("the host is busy");
  task_.HostBusy(waitMs.value_or(-1));
  return Step::kHostBusy;
}

bool TransferConnection::WaitBeforeRetry() {
  if (++retries_ > task_.Options().retryCount) {
    task_.Message("retries used up");
    return false;
  }
  task_.Emit(kEventRetrying, Subject(), retries_, task_.Options().retryWaitMs);
  return Pause(task_.Options().retryWaitMs);
}

bool TransferConnection::Pause(int64_t milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until) {
    if (task_.Halt()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(kStopCheckMs)));
  }
  return !task_.Halt();
}

void TransferConnection::MarkReceiving(bool receiving) {
  if (receiving == receiving_) return;
  receiving_ = receiving;
  if (receiving) {
    task_.BodyStarted();
  } else {
    task_.BodyEnded();
  }
}

void TransferConnection::DropStream() {
  MarkReceiving(false);
  stream_.Close();
  pending_.clear();
  decoder_ = ChunkedBodyDecoder{};
  chunked_ = false;
  bodyComplete_ = false;
  bodyLeft_ = -1;
  cutDetector_.Clear();
}

}  // namespace pictavo
