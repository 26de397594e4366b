#pragma once
// The SChannel state of one open TlsStream, shared by its handshake and its record
// layer: a server may start a handshake again between records.

#include "web/transfer/streams/sspi_win.h"

#include <atomic>
#include <string>

#include "web/transfer/streams/tls_stream.h"

namespace pictavo {

struct TlsStream::Session {
  CredHandle* credentials = nullptr;
  CtxtHandle context{};
  bool hasContext = false;
  std::wstring target;
  SecPkgContext_StreamSizes sizes{};
  std::string incoming;  // records received and not yet decrypted
  std::string plain;     // decrypted bytes not yet handed out
  size_t plainPos = 0;
  bool closeNotify = false;

  ~Session() {
    if (hasContext) DeleteSecurityContext(&context);
  }
};

enum class TlsShake { kDone, kNetwork, kRefused };

// Runs the handshake on from what is in session.incoming (the server's records so far),
// until the context is complete. Also used for what a server sends after the handshake
// (TLS 1.3 tickets and key updates show as a renegotiation).
TlsShake ContinueHandshake(TcpStream& tcp, TlsStream::Session& s, int timeoutMs, const std::atomic<bool>& stop,
                           NetResult* netResult);

}  // namespace pictavo
