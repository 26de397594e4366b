#pragma once
// The byte stream of one connection: plain TCP for an "http://" peer, TLS over TCP for
// an "https://" one. Movable, so that a stream opened ahead (TCP and handshake done) can
// be handed to the connection that will use it.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "web/transfer/http/http_address.h"
#include "web/transfer/streams/tcp_stream.h"

namespace pictavo {

class TlsStream;

class TransferStream {
 public:
  TransferStream();
  ~TransferStream();
  TransferStream(TransferStream&& other) noexcept;
  TransferStream& operator=(TransferStream&& other) noexcept;

  NetResult Connect(const HttpAddress& peer, int timeoutMs, const std::atomic<bool>& stop);
  // An "https://" peer through an HTTP proxy: a CONNECT tunnel, TLS inside it. The proxy
  // sees the host and port only.
  NetResult ConnectThrough(const HttpAddress& proxy, const HttpAddress& peer, int timeoutMs,
                           const std::atomic<bool>& stop);
  NetResult SendAll(std::string_view data, int timeoutMs, const std::atomic<bool>& stop);
  NetResult Receive(char* buffer, size_t size, size_t* received, int timeoutMs, const std::atomic<bool>& stop);
  void Close();
  bool IsOpen() const;

  // The last kFailed was a TLS or certificate failure, which no retry mends.
  bool SecurityFailed() const;
  // The TLS version of the open stream; empty for plain TCP.
  std::string Protocol() const;

 private:
  std::unique_ptr<TcpStream> tcp_;  // plain, or null while TLS is in use
  std::unique_ptr<TlsStream> tls_;
};

}  // namespace pictavo
