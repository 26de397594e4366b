#pragma once
// TLS over one TcpStream, through the system's own TLS (SChannel on Windows). The server's
// certificate is checked as the system checks it: a chain to a trusted root, the host
// name, the validity dates. Posix builds have no system TLS here: every connect fails as
// a TLS failure, so an "https://" task ends failed rather than being taken for plain HTTP.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "web/transfer/streams/tcp_stream.h"

namespace pictavo {

class TlsStream {
 public:
  TlsStream();
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // Connects, shakes hands (SNI: host) and checks the certificate.
  NetResult Connect(const std::string& host, int port, int timeoutMs, const std::atomic<bool>& stop);
  // The same through a tunnel: connects to the proxy, sends tunnelRequest (a CONNECT) and
  // shakes hands with host once the proxy answers 2xx. Any other answer is a failure that
  // retrying will not mend, as for TLS.
  NetResult ConnectThrough(const std::string& proxyHost, int proxyPort, const std::string& tunnelRequest,
                           const std::string& host, int timeoutMs, const std::atomic<bool>& stop);
  NetResult SendAll(std::string_view data, int timeoutMs, const std::atomic<bool>& stop);
  // kClosed only after the server's close_notify; a stream that ends without it is a
  // kFailed with Failed() set, since a cut-off body must not pass for a whole one.
  NetResult Receive(char* buffer, size_t size, size_t* received, int timeoutMs, const std::atomic<bool>& stop);
  void Close();
  bool IsOpen() const { return tcp_.IsOpen(); }

  // The last kFailed came from TLS itself (handshake, certificate, a record that does
  // not decrypt, an end without close_notify), not from the network: retrying will not
  // mend it. Cleared by Connect.
  bool Failed() const { return failed_; }
  // "TLS 1.2", "TLS 1.3": what the open session speaks; empty before a handshake.
  const std::string& Protocol() const { return protocol_; }

  struct Session;  // the platform's TLS state, opaque outside its file

 private:
  NetResult Handshake(const std::string& host, int timeoutMs, const std::atomic<bool>& stop);
  NetResult OpenTunnel(const std::string& tunnelRequest, int timeoutMs, const std::atomic<bool>& stop);

  TcpStream tcp_;
  std::unique_ptr<Session> session_;
  bool failed_ = false;
  std::string protocol_;
};

}  // namespace pictavo
