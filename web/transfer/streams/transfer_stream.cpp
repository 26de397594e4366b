/*
 * Carries one connection's bytes over either a TcpStream or a TlsStream. Each connect keeps one of
 * the two and resets the other, and sending and receiving follow whichever pointer is set. Close
 * shuts the socket but keeps the object, so a later connect of the same kind reuses it.
 */
#include "web/transfer/streams/transfer_stream.h"

#include "web/transfer/http/http_request_text.h"
#include "web/transfer/streams/tls_stream.h"

namespace pictavo {

// Defaulted here rather than in the header, where TlsStream is only declared: destroying or moving
// its unique_ptr may need the complete type.
TransferStream::TransferStream() = default;
TransferStream::~TransferStream() = default;
TransferStream::TransferStream(TransferStream&& other) noexcept = default;
TransferStream& TransferStream::operator=(TransferStream&& other) noexcept = default;

NetResult TransferStream::Connect(const HttpAddress& peer, int timeoutMs, const std::atomic<bool>& stop) {
  Close();
  if (peer.secure) {
    tcp_.reset();
    if (!tls_) tls_ = std::make_unique<TlsStream>();
    return tls_->Connect(peer.host, peer.port, timeoutMs, stop);
  }
  tls_.reset();
  if (!tcp_) tcp_ = std::make_unique<TcpStream>();
  return tcp_->Connect(peer.host, peer.port, timeoutMs, stop);
}

NetResult TransferStream::ConnectThrough(const HttpAddress& proxy, const HttpAddress& peer, int timeoutMs,
                                         const std::atomic<bool>& stop) {
  Close();
  // The tunnel carries TLS whatever peer.secure says, so a plain stream left from an earlier
  // connect must go.
  tcp_.reset();
  if (!tls_) tls_ = std::make_unique<TlsStream>();
  return tls_->ConnectThrough(proxy.host, proxy.port, BuildTunnelRequest(peer), peer.host, timeoutMs, stop);
}

NetResult TransferStream::SendAll(std::string_view data, int timeoutMs, const std::atomic<bool>& stop) {
  if (tls_) return tls_->SendAll(data, timeoutMs, stop);
  if (tcp_) return tcp_->SendAll(data, timeoutMs, stop);
  // Reached only when no connect has yet chosen a transport.
  return NetResult::kFailed;
}

NetResult TransferStream::Receive(char* buffer, size_t size, size_t* received, int timeoutMs,
                                  const std::atomic<bool>& stop) {
  if (tls_) return tls_->Receive(buffer, size, received, timeoutMs, stop);
  if (tcp_) return tcp_->Receive(buffer, size, received, timeoutMs, stop);
  *received = 0;
  return NetResult::kFailed;
}

void TransferStream::Close() {
  if (tls_) tls_->Close();
  if (tcp_) tcp_->Close();
}

bool TransferStream::IsOpen() const { return (tls_ && tls_->IsOpen()) || (tcp_ && tcp_->IsOpen()); }

// Still answers after Close, which leaves the TlsStream and its failure flag in place.
bool TransferStream::SecurityFailed() const { return tls_ && tls_->Failed(); }

std::string TransferStream::Protocol() const { return tls_ ? tls_->Protocol() : std::string(); }

}  // namespace pictavo
