// A connection's requests: one sent on a stream opened now or ahead of time, its answer's
// head read and, for a segment, judged against what the task knows of the file.
#include "web/transfer/engine/transfer_connection.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "web/transfer/engine/connection_task.h"
#include "web/transfer/http/http_request_text.h"

namespace pictavo {

std::optional<TransferConnection::Step> TransferConnection::OpenStream() {
  const int64_t pos = task_.SegmentPos(segment_);
  posAtOpen_ = pos;
  const bool ranged = pos > 0 && !task_.RangesRefused();
  ResponseHead head;
  const Answer answer = Request(task_.CurrentAddress(), ranged ? std::optional<int64_t>(pos) : std::nullopt, {}, &head);
  if (answer == Answer::kStopped) return Step::kStopped;
  if (answer == Answer::kInsecure) return FailInsecure();
  // Later requests of a task wait and retry, whatever hostBusyEndsTask says:
  // the bytes written by then must not be left under a range nobody continues.
  if (answer == Answer::kNetwork || answer == Answer::kTurnedAway) {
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
    // A range of another version of the file, at the same size, would be spliced onto
    // the bytes of the first: only the ETags tell them apart.
    if (AnotherVersion(head)) {
      DropStream();
      task_.Message("the file changed between answers");
      return Step::kFailed;
    }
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

bool TransferConnection::AnotherVersion(const ResponseHead& head) {
  auto strong = [](const std::string& tag) { return tag.size() >= 2 && tag.front() == '"' && tag.back() == '"'; };
  const std::string& first = task_.Record().resumeValidator;
  return strong(first) && strong(head.etag) && head.etag != first;
}

bool TransferConnection::ContinuesAnotherVersion(const ResponseHead& head) {
  const std::string& part = task_.Record().resumeValidator;
  if (part.empty()) return false;
  if (part.front() == '"') return AnotherVersion(head);
  return !head.lastModified.empty() && head.lastModified != part;
}

TransferConnection::Answer TransferConnection::Request(const HttpAddress& address, std::optional<int64_t> from,
                                                       std::string_view ifRange, ResponseHead* head, bool mayReuse) {
  DropStream();
  const DownloadTask& record = task_.Record();
  const std::atomic<bool>& halt = task_.Halt();
  const std::optional<HttpAddress>& proxy = task_.Proxy();
  const HttpAddress& peer = proxy ? *proxy : address;
  auto network = [&](NetResult result, const char* what, bool turnedAway) {
    const bool insecure = result == NetResult::kFailed && stream_.SecurityFailed();
    stream_.Close();
    if (result == NetResult::kStopped) return Answer::kStopped;
    task_.Message(insecure ? std::string("TLS failure: ") + what : std::string(what));
    if (insecure) return Answer::kInsecure;
    return turnedAway ? Answer::kTurnedAway : Answer::kNetwork;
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
  // A host at its limit refuses connections, or stops taking them and lets them time out.
  if (result != NetResult::kOk) {
    return network(result, "cannot connect", result == NetResult::kRefused || result == NetResult::kTimedOut);
  }
  if (const std::string protocol = stream_.Protocol(); !protocol.empty()) task_.Message(protocol);
  const std::string request =
      proxy && !tunnel ? BuildProxyRequest(address) : BuildDirectRequest(address, task_.Referer(), from, ifRange);
  std::string received;
  // A connection opened ahead of time that the server has closed meanwhile costs no try:
  // the request goes out once more, on a connection made now.
  auto stale = [&](NetResult r) { return ready && received.empty() && r == NetResult::kFailed; };
  result = stream_.SendAll(request, record.sendTimeout, halt);
  if (stale(result)) return Request(address, from, ifRange, head, false);
  if (result != NetResult::kOk) return network(result, "cannot send the request", result == NetResult::kFailed);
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
    if (stale(result)) return Request(address, from, ifRange, head, false);
    // Reset or closed before a byte of the answer: let go of rather than answered. A
    // server that is merely slow to answer is waited for as always.
    if (result != NetResult::kOk) {
      return network(result, "no answer", result == NetResult::kFailed && received.empty());
    }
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

}  // namespace pictavo
