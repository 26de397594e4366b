// The TLS stream's record layer: data sealed into records on the way out, records
// opened on the way in, and the server's close_notify told from a cut-off stream.
#include "web/transfer/streams/tls_session_win.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pictavo {

NetResult TlsStream::SendAll(std::string_view data, int timeoutMs, const std::atomic<bool>& stop) {
  if (!session_ || !tcp_.IsOpen()) return NetResult::kFailed;
  Session& s = *session_;
  const size_t most = s.sizes.cbMaximumMessage;
  std::vector<char> record(s.sizes.cbHeader + most + s.sizes.cbTrailer);
  while (!data.empty()) {
    const size_t piece = std::min(data.size(), most);
    std::memcpy(record.data() + s.sizes.cbHeader, data.data(), piece);
    SecBuffer buffers[4] = {{s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                            {static_cast<ULONG>(piece), SECBUFFER_DATA, record.data() + s.sizes.cbHeader},
                            {s.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + s.sizes.cbHeader + piece},
                            {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    if (EncryptMessage(&s.context, 0, &desc, 0) != SEC_E_OK) {
      failed_ = true;
      return NetResult::kFailed;
    }
    const size_t length = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
    const NetResult sent = tcp_.SendAll(std::string_view(record.data(), length), timeoutMs, stop);
    if (sent != NetResult::kOk) return sent;
    data.remove_prefix(piece);
  }
  return NetResult::kOk;
}

NetResult TlsStream::Receive(char* buffer, size_t size, size_t* received, int timeoutMs,
                             const std::atomic<bool>& stop) {
  *received = 0;
  if (!session_ || !tcp_.IsOpen()) return NetResult::kFailed;
  Session& s = *session_;
  auto fail = [&] {
    failed_ = true;
    return NetResult::kFailed;
  };
  std::vector<char> raw;
  for (;;) {
    if (s.plainPos < s.plain.size()) {
      const size_t n = std::min(size, s.plain.size() - s.plainPos);
      std::memcpy(buffer, s.plain.data() + s.plainPos, n);
      s.plainPos += n;
      *received = n;
      return NetResult::kOk;
    }
    if (s.closeNotify) return NetResult::kClosed;
    if (!s.incoming.empty()) {
      // DecryptMessage takes one record; its outer type tells an alert (21) in TLS 1.2.
      const bool alertRecord = static_cast<unsigned char>(s.incoming[0]) == 21;
      SecBuffer buffers[4] = {{static_cast<ULONG>(s.incoming.size()), SECBUFFER_DATA, s.incoming.data()},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr},
                              {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
      const SECURITY_STATUS status = DecryptMessage(&s.context, &desc, 0, nullptr);
      if (status == SEC_E_OK || status == SEC_I_RENEGOTIATE || status == SEC_I_CONTEXT_EXPIRED) {
        // The buffers point into incoming: take both pieces out before it changes.
        std::string plain;
        std::string extra;
        for (const SecBuffer& b : buffers) {
          if (b.BufferType == SECBUFFER_DATA) plain.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
          if (b.BufferType == SECBUFFER_EXTRA) extra.assign(static_cast<const char*>(b.pvBuffer), b.cbBuffer);
        }
        s.plain = std::move(plain);
        s.plainPos = 0;
        s.incoming = std::move(extra);
        // Windows tells the server's close_notify as an expired context; Wine 8 tells it as
        // an alert record that decrypts to nothing. An empty record of data is no end.
        if (status == SEC_I_CONTEXT_EXPIRED || (status == SEC_E_OK && alertRecord && s.plain.empty())) {
          s.closeNotify = true;
        } else if (status == SEC_I_RENEGOTIATE) {
          NetResult net = NetResult::kOk;
          const TlsShake shake = ContinueHandshake(tcp_, s, timeoutMs, stop, &net);
          if (shake == TlsShake::kNetwork) return net;
          if (shake == TlsShake::kRefused) return fail();
        }
        continue;
      }
      if (status != SEC_E_INCOMPLETE_MESSAGE) return fail();
    }
    if (raw.empty()) raw.resize(std::max<size_t>(size, 16 * 1024));
    size_t n = 0;
    const NetResult r = tcp_.Receive(raw.data(), raw.size(), &n, timeoutMs, stop);
    // The connection ended without the server's close_notify: whatever came may be cut short.
    if (r == NetResult::kClosed) return fail();
    if (r != NetResult::kOk) return r;
    s.incoming.append(raw.data(), n);
  }
}

}  // namespace pictavo
