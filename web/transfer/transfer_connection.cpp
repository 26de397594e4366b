/*
 * Downloads one file's segments over one stream, as one of possibly several connections that share
 * a task. Run gets a first segment, either from the answer to the opening request or already
 * assigned, then claims further ones until none is left or a step ends otherwise. FetchSegment
 * sends a request only when no stream is open; ReadBody then receives and decodes, and Deliver
 * writes. Between them they share streamPos_, the file offset of the next body byte not yet
 * consumed, and pending_, the decoded bytes that start at that offset. Both must move together, or
 * data lands at the wrong place in the file.
 */
#include "web/transfer/transfer_connection.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "web/transfer/http_request_text.h"
#include "web/transfer/transfer_task.h"

namespace pictavo {

void TransferConnection::Run() {
  task_.Emit(kEventConnectionStarted, Subject(), 0, 0);
  Step step;
  // A negative segment means that no plan exists yet: this connection has to learn the size and
  // start one.
  if (segment_ < 0) {
    step = RunFirst();
  } else {
    task_.Emit(kEventFirstRange, Subject(), static_cast<intptr_t>(task_.SegmentPos(segment_)),
               static_cast<intptr_t>(task_.SegmentEnd(segment_)));
    step = FetchSegment();
  }
  while (step == Step::kDone && !task_.Halt()) {
    // An open stream offers its position, so that the task can pick a segment starting just there
    // and spare a new request; -1 says there is nothing to continue.
    std::optional<RangeClaim> claim = task_.ClaimFurther(id_, stream_.IsOpen() ? streamPos_ : -1);
    if (!claim) break;
    // Must come before the fetch: with the stream still open, FetchSegment would read on from the
    // old position instead of requesting the new segment.
    if (!claim->continuesStream) DropStream();
    segment_ = claim->segment;
    task_.Emit(kEventFurtherRange, Subject(), static_cast<intptr_t>(claim->start), static_cast<intptr_t>(claim->end));
    step = FetchSegment();
  }
  stream_.Close();
  const intptr_t reached = segment_ >= 0 ? static_cast<intptr_t>(task_.SegmentPos(segment_)) : 0;
  if (step == Step::kDone || step == Step::kHandedBack) {
    task_.Emit(kEventConnectionEnded, Subject(), reached, 0);
  } else {
    // A stopped or failed connection gives its segment back before it reports its end; a
    // connection that failed before the plan holds none.
    if (segment_ >= 0) task_.Release(segment_);
    task_.Emit(kEventConnectionFailed, Subject(), reached, 0);
  }
  task_.ConnectionEnded(step == Step::kHandedBack);
}

// Follows redirects and retries until a usable answer comes, takes the file size from it, and
// starts the plan. The answer's body is not wasted: the stream stays open and FetchSegment reads
// the first segment from it.
TransferConnection::Step TransferConnection::RunFirst() {
  HttpAddress address = task_.CurrentAddress();
  int redirects = 0;
  ResponseHead head;
  for (;;) {
    const Answer answer = Request(address, std::nullopt, &head);
    if (answer == Answer::kStopped) return Step::kStopped;
    if (answer == Answer::kBad) return Step::kFailed;
    if (answer == Answer::kNetwork) {
      if (!WaitBeforeRetry()) return Step::kFailed;
      continue;
    }
    if (head.status != 301 && head.status != 302) break;
    std::optional<HttpAddress> next = ResolveLocation(address, head.location);
    // With a limit of 5, the fifth redirect is still followed and the sixth fails.
    if (!next || ++redirects > task_.Options().redirectLimit) {
      task_.Message("bad redirect");
      return Step::kFailed;
    }
    address = *next;
    // Later requests ask the task for its current address, so they go straight to the redirect's
    // target.
    task_.SetAddress(address);
    DropStream();
  }
  int64_t size = -1;
  if (head.status == 200) {
    size = head.contentLength.value_or(-1);
  } else if (head.status == 206 && head.contentRange && head.contentRange->first == 0) {
    // The total after the slash is the file's size; contentLength would give only this part's. A
    // total the server leaves out counts as unknown.
    size = head.contentRange->total.value_or(-1);
  } else {
    task_.Message("HTTP status " + std::to_string(head.status));
    return Step::kFailed;
  }
  // A chunked body ends with its own last chunk, so a length stated beside it is not relied on.
  if (head.chunked) size = -1;
  if (!task_.PrepareFile(Subject())) return Step::kFailed;
  segment_ = task_.StartPlan(size, id_);
  task_.Emit(kEventFirstRange, Subject(), 0, size < 0 ? -1 : static_cast<intptr_t>(task_.SegmentEnd(segment_)));
  streamPos_ = 0;
  return FetchSegment();
}

// Each round either reads from the open stream or requests the segment's current position again,
// so a lost connection resumes after the bytes already taken.
TransferConnection::Step TransferConnection::FetchSegment() {
  for (;;) {
    if (task_.Halt()) return Step::kStopped;
    if (task_.SegmentDone(segment_)) return Step::kDone;
    if (!stream_.IsOpen()) {
      const int64_t pos = task_.SegmentPos(segment_);
      ResponseHead head;
      const Answer answer = Request(task_.CurrentAddress(), pos, &head);
      if (answer == Answer::kStopped) return Step::kStopped;
      if (answer == Answer::kBad) return Step::kFailed;
      if (answer == Answer::kNetwork) {
        if (!WaitBeforeRetry()) return Step::kFailed;
        continue;
      }
      if (head.status == 206) {
        // A range starting anywhere else would put its bytes at the wrong offset.
        if (!head.contentRange || head.contentRange->first != pos) {
          task_.Message("wrong range");
          return Step::kFailed;
        }
        streamPos_ = pos;
      } else if (head.status == 200) {
        // The server sent the whole file. Where others can take over, the segment is handed back;
        // otherwise the body is read from 0 and Deliver skips up to the segment's position.
        streamPos_ = 0;
        if (pos > 0) {
          task_.MarkRangesUnsupported();
          if (task_.HandBackIfOthers(segment_)) return Step::kHandedBack;
        }
      } else {
        task_.Message("HTTP status " + std::to_string(head.status));
        return Step::kFailed;
      }
    }
    switch (ReadBody()) {
      case Body::kMore:
        break;
      case Body::kSegmentDone:
        return Step::kDone;
      case Body::kStreamEnded:
        // With no known size, the end of the body is the only sign that the file is whole.
        if (!task_.SizeKnown()) {
          task_.EndOfStream(segment_);
          return Step::kDone;
        }
        // A known size that the stream fell short of: the rest comes from a new request.
        DropStream();
        if (!WaitBeforeRetry()) return Step::kFailed;
        break;
      case Body::kNetwork:
        DropStream();
        if (!WaitBeforeRetry()) return Step::kFailed;
        break;
      case Body::kBad:
      case Body::kWriteFailed:
        return Step::kFailed;
      case Body::kStopped:
        return Step::kStopped;
    }
  }
}

// Leaves the stream open just behind the head, with any body bytes that came along already in
// pending_. kNetwork is worth a retry, kBad is not. The caller sets streamPos_, since only it
// knows which offset the answer should start at.
TransferConnection::Answer TransferConnection::Request(const HttpAddress& address, std::optional<int64_t> from,
                                                       ResponseHead* head) {
  DropStream();
  const DownloadTask& record = task_.Record();
  const std::atomic<bool>& halt = task_.Halt();
  const std::optional<HttpAddress>& proxy = task_.Proxy();
  const HttpAddress& peer = proxy ? *proxy : address;
  auto network = [&](NetResult result, const char* what) {
    stream_.Close();
    if (result == NetResult::kStopped) return Answer::kStopped;
    task_.Message(what);
    return Answer::kNetwork;
  };

  NetResult result = stream_.Connect(peer.host, peer.port, record.connectTimeout, halt);
  if (result != NetResult::kOk) return network(result, "cannot connect");
  const std::string request = proxy ? BuildProxyRequest(address)
                                    : BuildDirectRequest(address, task_.Referer(),
                                                         from && *from > 0 ? from : std::optional<int64_t>());
  result = stream_.SendAll(request, record.sendTimeout, halt);
  if (result != NetResult::kOk) return network(result, "cannot send the request");

  std::string received;
  std::vector<char> buffer(static_cast<size_t>(std::max(record.blockSize, 4096)));
  size_t headLength = 0;
  while ((headLength = ResponseHeadLength(received)) == 0) {
    // Tested only while the head is incomplete, so body bytes received with a complete head do not
    // count against the limit.
    if (received.size() > static_cast<size_t>(task_.Options().maxHeadBytes)) {
      stream_.Close();
      task_.Message("response head too long");
      return Answer::kBad;
    }
    size_t n = 0;
    result = stream_.Receive(buffer.data(), buffer.size(), &n, record.receiveTimeout, halt);
    // A close before the head is complete is a network failure here, not the end of a body.
    if (result == NetResult::kClosed) result = NetResult::kFailed;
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
  std::string_view rest = std::string_view(received).substr(headLength);
  if (chunked_) {
    const ChunkedBodyDecoder::Result state = decoder_.Feed(rest, pending_);
    if (state == ChunkedBodyDecoder::Result::kBad) {
      stream_.Close();
      return Answer::kBad;
    }
    // A short body can arrive whole with its head; ReadBody then must not wait for more from the
    // server.
    bodyComplete_ = state == ChunkedBodyDecoder::Result::kDone;
  } else {
    pending_.assign(rest);
  }
  return Answer::kOk;
}

// Delivers what is pending before it receives, as the bytes left from the head or the previous
// segment come first in the file. It returns only once the segment or the stream ends, or
// something fails; kMore stays inside.
TransferConnection::Body TransferConnection::ReadBody() {
  const DownloadTask& record = task_.Record();
  SpeedLimiter& limiter = task_.Limiter();
  std::vector<char> buffer(static_cast<size_t>(limiter.ReceiveSize(record.blockSize)));
  std::string decoded;
  for (;;) {
    if (!pending_.empty()) {
      const std::string data = std::move(pending_);
      // A moved-from string has no promised content, and Deliver may put a remainder back into
      // pending_.
      pending_.clear();
      const Body body = Deliver(data);
      if (body != Body::kMore) return body;
    }
    if (bodyComplete_) return Body::kStreamEnded;
    size_t n = 0;
    const NetResult result = stream_.Receive(buffer.data(), buffer.size(), &n, record.receiveTimeout, task_.Halt());
    if (result == NetResult::kStopped) return Body::kStopped;
    // A chunked body that closes before its last chunk was cut off. For a plain one the caller
    // decides, by whether the size is known.
    if (result == NetResult::kClosed) return chunked_ ? Body::kNetwork : Body::kStreamEnded;
    if (result != NetResult::kOk) return Body::kNetwork;
    if (limiter.Limited()) {
      if (!Pause(std::chrono::duration_cast<std::chrono::milliseconds>(
                     limiter.Account(static_cast<int64_t>(n), SpeedLimiter::Clock::now()))
                     .count())) {
        return Body::kStopped;
      }
    }
    if (chunked_) {
      decoded.clear();
      const ChunkedBodyDecoder::Result state = decoder_.Feed(std::string_view(buffer.data(), n), decoded);
      if (state == ChunkedBodyDecoder::Result::kBad) return Body::kBad;
      if (state == ChunkedBodyDecoder::Result::kDone) bodyComplete_ = true;
      pending_ = std::move(decoded);
    } else {
      pending_.assign(buffer.data(), n);
    }
  }
}

// Writes what belongs to the held segment. Bytes before the segment's position (a server
// that ignored Range) are skipped; bytes past its end stay pending for a continuation.
TransferConnection::Body TransferConnection::Deliver(std::string_view data) {
  while (!data.empty()) {
    const int64_t pos = task_.SegmentPos(segment_);
    if (streamPos_ < pos) {
      // For a segment at 5000 and a stream from 0, a first block of 4096 is skipped whole; of the
      // next 4096, 904 are skipped and 3192 remain to write.
      const size_t skip = static_cast<size_t>(std::min<int64_t>(pos - streamPos_, static_cast<int64_t>(data.size())));
      data.remove_prefix(skip);
      streamPos_ += static_cast<int64_t>(skip);
      continue;
    }
    int64_t offset = 0;
    // The task decides how much of the data the segment still takes and where it goes; the count
    // may be smaller than what was offered.
    const int64_t n = task_.Take(segment_, static_cast<int64_t>(data.size()), &offset);
    if (n > 0) {
      if (!task_.Write(offset, data.data(), static_cast<size_t>(n))) return Body::kWriteFailed;
      data.remove_prefix(static_cast<size_t>(n));
      streamPos_ += n;
      // Progress clears the count, so the retry limit applies to failures in a row without a byte
      // written.
      attempts_ = 0;
      task_.Emit(kEventBytesWritten, Subject(), static_cast<intptr_t>(n), 0);
    }
    if (task_.SegmentDone(segment_)) {
      // With 100 bytes left in the segment and 300 in hand, 200 stay pending and streamPos_ points
      // at the first of them, ready for a claim that continues the stream.
      pending_.assign(data);
      return Body::kSegmentDone;
    }
  }
  return Body::kMore;
}

// With a retryCount of 3, three calls wait and the fourth gives up. False also means that a stop
// came during the wait.
bool TransferConnection::WaitBeforeRetry() {
  if (++attempts_ > task_.Options().retryCount) {
    task_.Message("retries used up");
    return false;
  }
  return Pause(task_.Options().retryWaitMs);
}

// Sleeps in slices of at most kStopCheckMs, so a stop is noticed without waiting out the whole
// pause. Zero returns at once, with the stop flag still checked.
bool TransferConnection::Pause(int64_t milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until) {
    if (task_.Halt()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(kStopCheckMs)));
  }
  return !task_.Halt();
}

// Clears everything tied to the old response along with the socket: leftover bytes or a half-fed
// decoder would corrupt the next body. streamPos_ stays stale until the next answer sets it.
void TransferConnection::DropStream() {
  stream_.Close();
  pending_.clear();
  decoder_ = ChunkedBodyDecoder{};
  chunked_ = false;
  bodyComplete_ = false;
}

}  // namespace pictavo
