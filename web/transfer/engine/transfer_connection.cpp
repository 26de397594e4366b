#include "web/transfer/engine/transfer_connection.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "web/transfer/http/http_request_text.h"
#include "web/transfer/files/part_file_rules.h"
#include "web/transfer/engine/transfer_task.h"

namespace pictavo {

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
  int redirects = 0;
  ResponseHead head;
  for (;;) {
    const Answer answer = Request(address, from, &head);
    if (answer == Answer::kStopped) return Step::kStopped;
    if (answer == Answer::kBad && !from) return Step::kFailed;
    if (answer == Answer::kInsecure) return FailInsecure();
    if (answer == Answer::kNetwork) {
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
    if (!from) break;
    if (answer == Answer::kOk && AnswerContinuesPart(head, *from, partLength, task_.Record().resumeSize)) {
      const Body overlap = CompareOverlap(*from, partLength);
      if (overlap == Body::kMore) return ContinuePart(partLength);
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
    if (!task_.StartOver()) return Step::kFailed;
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
    return Step::kFailed;
  }
  if (head.chunked) size = -1;
  endProvesFile_ = head.status == 200;
  if (size >= 0 && !task_.RoomFor(size)) return Step::kFailed;
  if (!task_.PrepareFile(Subject())) return Step::kFailed;
  segment_ = task_.StartPlan(size, id_);
  task_.Emit(kEventFirstRange, Subject(), 0, size < 0 ? -1 : EventValue(task_.SegmentEnd(segment_)));
  streamPos_ = 0;
  posAtOpen_ = 0;
  return FetchSegment();
}

TransferConnection::Step TransferConnection::ContinuePart(int64_t partLength) {
  const int64_t size = task_.Record().resumeSize;
  if (!task_.RoomFor(size - partLength)) return Step::kFailed;
  if (!task_.PrepareFile(Subject())) return Step::kFailed;
  segment_ = task_.StartPlan(size, id_, partLength);
  task_.Emit(kEventFirstRange, Subject(), EventValue(partLength), EventValue(size));
  endProvesFile_ = false;
  streamPos_ = partLength;
  posAtOpen_ = partLength;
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
              if (chunked_ || !pictureEnd_.CutBeforePictureEnd()) {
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

std::optional<TransferConnection::Step> TransferConnection::OpenStream() {
  const int64_t pos = task_.SegmentPos(segment_);
  posAtOpen_ = pos;
  const bool ranged = pos > 0 && !task_.RangesRefused();
  ResponseHead head;
  const Answer answer = Request(task_.CurrentAddress(), ranged ? std::optional<int64_t>(pos) : std::nullopt, &head);
  if (answer == Answer::kStopped) return Step::kStopped;
  if (answer == Answer::kInsecure) return FailInsecure();
  if (answer == Answer::kNetwork) {
    if (!WaitBeforeRetry()) return Step::kFailed;
    return std::nullopt;
  }
  // A ranged request that gets no usable answer makes the rest come as whole files; a
  // request for the whole file that gets none means the file cannot be had.
  auto refused = [&](const std::string& why) -> Step {
    DropStream();
    task_.Message(why);
    if (!ranged) return Step::kFailed;
    task_.MarkRangesRefused();
    return Step::kRangeRefused;
  };
  if (answer == Answer::kBad) return refused("bad response head");
  const int64_t size = task_.Size();
  if (head.status == 206) {
    const std::optional<ContentRange>& range = head.contentRange;
    if (!range || range->first != (ranged ? pos : 0) || (range->total && size >= 0 && *range->total != size)) {
      return refused("wrong range");
    }
    if (size < 0 && range->total && !task_.LearnSize(*range->total)) return refused("wrong range");
    streamPos_ = range->first;
    endProvesFile_ = false;
    return std::nullopt;
  }
  if (head.status == 416 && ranged && size < 0 && head.unsatisfiedRangeTotal == pos) {
    // Nothing lies past the bytes written, and the server names that size: the file is whole.
    DropStream();
    if (!task_.LearnSize(pos)) return Step::kFailed;
    return std::nullopt;
  }
  if (head.status == 200) {
    const std::optional<int64_t> length = head.chunked ? std::nullopt : head.contentLength;
    if ((length && size >= 0 && *length != size) || (size < 0 && length && !task_.LearnSize(*length))) {
      if (ranged) return refused("wrong length");
      // Earlier answers told another size: this answer is not trusted, the next may be.
      DropStream();
      task_.Message("wrong length");
      if (!WaitBeforeRetry()) return Step::kFailed;
      return std::nullopt;
    }
    streamPos_ = 0;
    endProvesFile_ = true;
    if (ranged) {
      task_.MarkRangesRefused();
      if (task_.HandBackIfOthers(segment_, id_)) return Step::kHandedBack;
    }
    return std::nullopt;
  }
  return refused("HTTP status " + std::to_string(head.status));
}

TransferConnection::Answer TransferConnection::Request(const HttpAddress& address, std::optional<int64_t> from,
                                                       ResponseHead* head, bool mayReuse) {
  DropStream();
  const DownloadTask& record = task_.Record();
  const std::atomic<bool>& halt = task_.Halt();
  const std::optional<HttpAddress>& proxy = task_.Proxy();
  const HttpAddress& peer = proxy ? *proxy : address;
  auto network = [&](NetResult result, const char* what) {
    const bool insecure = result == NetResult::kFailed && stream_.SecurityFailed();
    stream_.Close();
    if (result == NetResult::kStopped) return Answer::kStopped;
    task_.Message(insecure ? std::string("TLS failure: ") + what : std::string(what));
    return insecure ? Answer::kInsecure : Answer::kNetwork;
  };
  // TLS goes through a proxy in a tunnel, and the request inside it is a direct one.
  const bool tunnel = proxy && address.secure;
  std::unique_ptr<TransferStream> ready = mayReuse && !tunnel ? task_.TakeOpenedAhead(peer) : nullptr;
  NetResult result = NetResult::kOk;
  if (ready) {
    stream_ = std::move(*ready);
  } else {
    result = tunnel ? stream_.ConnectThrough(*proxy, address, record.connectTimeout, halt)
                    : stream_.Connect(peer, record.connectTimeout, halt);
  }
  if (result != NetResult::kOk) return network(result, "cannot connect");
  if (const std::string protocol = stream_.Protocol(); !protocol.empty()) task_.Message(protocol);
  const std::string request = proxy && !tunnel ? BuildProxyRequest(address)
                                    : BuildDirectRequest(address, task_.Referer(),
                                                         from);
  std::string received;
  // A connection opened ahead of time that the server has closed meanwhile costs no try:
  // the request goes out once more, on a connection made now.
  auto stale = [&](NetResult r) { return ready && received.empty() && r == NetResult::kFailed; };
  result = stream_.SendAll(request, record.sendTimeout, halt);
  if (stale(result)) return Request(address, from, head, false);
  if (result != NetResult::kOk) return network(result, "cannot send the request");
  if (!tunnel) task_.OpenAhead(peer);

  std::vector<char> buffer(static_cast<size_t>(std::max(record.blockSize, 4096)));
  size_t headLength = 0;
  size_t searched = 0;
  while ((headLength = ResponseHeadLength(received, searched)) == 0) {
    if (received.size() > static_cast<size_t>(task_.Options().maxHeadBytes)) {
      stream_.Close();
      task_.Message("response head too long");
      return Answer::kBad;
    }
    searched = received.size();
    size_t n = 0;
    result = stream_.Receive(buffer.data(), buffer.size(), &n, record.receiveTimeout, halt);
    if (result == NetResult::kClosed) result = NetResult::kFailed;
    if (stale(result)) return Request(address, from, head, false);
    if (result != NetResult::kOk) return network(result, "no answer");
    received.append(buffer.data(), n);
  }
  std::optional<ResponseHead> parsed = ParseResponseHead(std::string_view(received).substr(0, headLength));
  if (!parsed) {
    stream_.Close();
    task_.Message("bad response head");
    return Answer::kBad;
  }
  *head = *parsed;
  chunked_ = head->chunked;
  if (!chunked_) {
    if (head->contentRange) {
      bodyLeft_ = head->contentRange->last - head->contentRange->first + 1;
    } else if (head->contentLength) {
      bodyLeft_ = *head->contentLength;
    }
  }
  if (!AcceptBody(std::string_view(received).substr(headLength))) {
    stream_.Close();
    return Answer::kNetwork;
  }
  return Answer::kOk;
}

bool TransferConnection::AcceptBody(std::string_view raw) {
  // Body bytes that came with the head count too: a cancel must not take them for silence.
  if (!raw.empty()) task_.BodyBytesArrived();
  if (chunked_) {
    const ChunkedBodyDecoder::Result state = decoder_.Feed(raw, pending_);
    if (state == ChunkedBodyDecoder::Result::kBad) return false;
    if (state == ChunkedBodyDecoder::Result::kDone) bodyComplete_ = true;
    return true;
  }
  // Bytes past the announced length are not part of the file.
  if (bodyLeft_ >= 0) raw = raw.substr(0, static_cast<size_t>(std::min<int64_t>(bodyLeft_, raw.size())));
  if (bodyLeft_ < 0) pictureEnd_.Add(raw);  // only a body that the close ends is judged by it
  pending_.append(raw);
  if (bodyLeft_ >= 0) {
    bodyLeft_ -= static_cast<int64_t>(raw.size());
    if (bodyLeft_ == 0) bodyComplete_ = true;
  }
  return true;
}

TransferConnection::Body TransferConnection::ReadBody() {
  const DownloadTask& record = task_.Record();
  SpeedLimiter& limiter = task_.Limiter();
  std::vector<char> buffer(static_cast<size_t>(limiter.ReceiveSize(record.blockSize)));
  for (;;) {
    if (!pending_.empty()) {
      const std::string data = std::move(pending_);
      pending_.clear();
      const Body body = Deliver(data);
      if (body != Body::kMore) return body;
    }
    if (bodyComplete_) return Body::kStreamEnded;
    size_t n = 0;
    const NetResult result = stream_.Receive(buffer.data(), buffer.size(), &n, record.receiveTimeout, task_.Halt());
    if (result == NetResult::kStopped) return Body::kStopped;
    // A close before the announced end, or inside chunked framing, cuts the body short.
    if (result == NetResult::kClosed) return chunked_ || bodyLeft_ > 0 ? Body::kNetwork : Body::kStreamEnded;
    if (result == NetResult::kFailed && stream_.SecurityFailed()) {
      task_.Message("TLS failure: the body");
      return Body::kInsecure;
    }
    if (result != NetResult::kOk) return Body::kNetwork;
    if (limiter.Limited()) {
      if (!Pause(std::chrono::duration_cast<std::chrono::milliseconds>(
                     limiter.Account(static_cast<int64_t>(n), SpeedLimiter::Clock::now()))
                     .count())) {
        return Body::kStopped;
      }
    }
    if (!AcceptBody(std::string_view(buffer.data(), n))) return Body::kNetwork;
  }
}

TransferConnection::Body TransferConnection::CompareOverlap(int64_t from, int64_t length) {
  const size_t count = static_cast<size_t>(length - from);
  const DownloadTask& record = task_.Record();
  std::vector<char> buffer(static_cast<size_t>(std::max(record.blockSize, 4096)));
  MarkReceiving(true);
  while (pending_.size() < count) {
    if (bodyComplete_) return Body::kNetwork;  // a chunked body shorter than its range
    size_t n = 0;
    const NetResult result = stream_.Receive(buffer.data(), buffer.size(), &n, record.receiveTimeout, task_.Halt());
    if (result == NetResult::kStopped) return Body::kStopped;
    if (result == NetResult::kFailed && stream_.SecurityFailed()) {
      task_.Message("TLS failure: the body");
      return Body::kInsecure;
    }
    if (result != NetResult::kOk) return Body::kNetwork;
    if (!AcceptBody(std::string_view(buffer.data(), n))) return Body::kNetwork;
  }
  if (!task_.AlreadyHolds(from, std::string_view(pending_).substr(0, count))) {
    task_.Message("the file changed since its part was kept");
    return Body::kChanged;
  }
  pending_.erase(0, count);
  return Body::kMore;
}

// Writes what belongs to the held segment. Bytes before the segment's position (a server
// that ignored Range, or a stream continuing past others' bytes) are skipped; bytes past
// its end stay pending for a continuation.
TransferConnection::Body TransferConnection::Deliver(std::string_view data) {
  while (!data.empty()) {
    const int64_t pos = task_.SegmentPos(segment_);
    if (streamPos_ < pos) {
      const size_t skip = static_cast<size_t>(std::min<int64_t>(pos - streamPos_, static_cast<int64_t>(data.size())));
      // Bytes already written must come again as they were: a server that changed the
      // file between two answers would otherwise leave a file spliced from both.
      if (!task_.AlreadyHolds(streamPos_, data.substr(0, skip))) {
        task_.Message("the file changed between answers");
        return Body::kChanged;
      }
      data.remove_prefix(skip);
      streamPos_ += static_cast<int64_t>(skip);
      continue;
    }
    // Only the owner moves a segment's position, so a stream past it cannot happen; should
    // it, the bytes go nowhere and the stream is opened anew.
    if (streamPos_ > pos) return Body::kNetwork;
    if (task_.Size() < 0 && pos + static_cast<int64_t>(data.size()) > task_.Options().maxUnknownSizeBytes) {
      task_.Message("no end to the body within the limit");
      return Body::kTooLong;
    }
    int64_t offset = 0;
    const int64_t n = task_.Take(segment_, id_, static_cast<int64_t>(data.size()), &offset);
    if (n > 0) {
      if (!task_.Write(offset, data.data(), static_cast<size_t>(n))) return Body::kWriteFailed;
      data.remove_prefix(static_cast<size_t>(n));
      streamPos_ += n;
      task_.Emit(kEventBytesWritten, Subject(), static_cast<intptr_t>(n), 0);
    }
    if (n == 0 || task_.SegmentFinishedFor(segment_, id_)) {
      pending_.assign(data);
      return Body::kSegmentDone;
    }
  }
  return Body::kMore;
}

TransferConnection::Step TransferConnection::FailInsecure() {
  DropStream();
  task_.Abort();
  return Step::kFailed;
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
  pictureEnd_.Clear();
}

}  // namespace pictavo
