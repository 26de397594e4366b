// A connection continuing a part file an earlier task left: the repeated last bytes are
// compared with the part's, and the rest is fetched from its end on.
#include "web/transfer/engine/transfer_connection.h"

#include <algorithm>
#include <vector>

#include "web/transfer/engine/connection_task.h"

namespace pictavo {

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

}  // namespace pictavo
