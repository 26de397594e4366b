#pragma once
// One SChannel credentials handle for the process: SChannel keeps its session cache per
// handle, so the connections of a task and the tasks after it resume sessions instead of
// doing a full handshake each time.
//
// TLS 1.2 and 1.3 are asked for by name: a Windows 7 client that does not ask gets no
// TLS 1.2. A system that cannot set up 1.3 refuses those credentials, or the first
// handshake with them, and 1.2 alone is used. Wine 8 takes SCH_CREDENTIALS but ignores
// the protocols it disables (its defaults still offer TLS 1.0 and 1.1), and maps no 1.3
// from SCHANNEL_CRED, so it speaks 1.2; what a session ends up with is checked after
// the handshake either way.

#include "web/transfer/streams/sspi_win.h"

#include <mutex>

namespace pictavo {

class TlsCredentials {
 public:
  static TlsCredentials& Shared();
  ~TlsCredentials();
  TlsCredentials(const TlsCredentials&) = delete;
  TlsCredentials& operator=(const TlsCredentials&) = delete;

  // Null when the system offers no TLS at all.
  CredHandle* Get();
  // The handle with 1.3 failed before anything reached the server: the system cannot
  // use it. True when there is another to try.
  bool GiveUpOn(CredHandle* handle);

 private:
  TlsCredentials();

  std::mutex mutex_;
  CredHandle both_{};
  CredHandle twelve_{};
  bool hasBoth_ = false;
  bool hasTwelve_ = false;
  bool bothBroken_ = false;
};

}  // namespace pictavo
