// A connection's answer bodies: read by length, by chunks or to the close, and written
// into the segment the connection holds.
#include "web/transfer/engine/transfer_connection.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "web/transfer/engine/connection_task.h"

namespace pictavo {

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

}  // namespace pictavo
