#include "web/transfer/streams/tls_stream.h"

namespace pictavo {

// No system TLS on this platform: nothing is sent, so nothing can pass for plain HTTP.
struct TlsStream::Session {};

TlsStream::TlsStream() = default;
TlsStream::~TlsStream() = default;

NetResult TlsStream::Connect(const std::string&, int, int, const std::atomic<bool>& stop) {
  Close();
  if (stop.load()) return NetResult::kStopped;
  failed_ = true;
  return NetResult::kFailed;
}

NetResult TlsStream::ConnectThrough(const std::string&, int, const std::string&, const std::string& host, int timeoutMs,
                                    const std::atomic<bool>& stop) {
  return Connect(host, 0, timeoutMs, stop);
}

NetResult TlsStream::SendAll(std::string_view, int, const std::atomic<bool>&) { return NetResult::kFailed; }

NetResult TlsStream::Receive(char*, size_t, size_t* received, int, const std::atomic<bool>&) {
  *received = 0;
  return NetResult::kFailed;
}

void TlsStream::Close() { tcp_.Close(); }

}  // namespace pictavo
