// The TLS stream's opening: the connection, a proxy's tunnel and the SChannel handshake
// with its checks of the certificate and the protocol.
#include "web/transfer/streams/tls_session_win.h"

#include <memory>
#include <optional>
#include <vector>

#include "web/transfer/http/http_response_head.h"
#include "web/transfer/streams/tls_certificate_win.h"
#include "web/transfer/streams/tls_credentials_win.h"

namespace pictavo {
namespace {

// Host names on the wire are ASCII (an international name is in its "xn--" form).
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

constexpr DWORD kContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                ISC_REQ_MANUAL_CRED_VALIDATION;

struct ContextBufferFree {
  void operator()(void* p) const {
    if (p != nullptr) FreeContextBuffer(p);
  }
};
using ContextBuffer = std::unique_ptr<void, ContextBufferFree>;

// "TLS 1.2" or "TLS 1.3"; empty for anything older, which is refused.
std::string ProtocolName(CtxtHandle* context) {
  SecPkgContext_ConnectionInfo info{};
  if (QueryContextAttributesW(context, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK) return "";
  if (info.dwProtocol & SP_PROT_TLS1_3_CLIENT) return "TLS 1.3";
  if (info.dwProtocol & SP_PROT_TLS1_2_CLIENT) return "TLS 1.2";
  return "";
}

// Sends a token SChannel made and frees it.
NetResult SendToken(TcpStream& tcp, SecBuffer& token, int timeoutMs, const std::atomic<bool>& stop) {
  ContextBuffer owned(token.pvBuffer);
  token.pvBuffer = nullptr;
  if (owned == nullptr || token.cbBuffer == 0) return NetResult::kOk;
  return tcp.SendAll(std::string_view(static_cast<const char*>(owned.get()), token.cbBuffer), timeoutMs, stop);
}

}  // namespace

TlsStream::TlsStream() = default;
TlsStream::~TlsStream() { Close(); }

NetResult TlsStream::Connect(const std::string& host, int port, int timeoutMs, const std::atomic<bool>& stop) {
  Close();
  failed_ = false;
  protocol_.clear();
  const NetResult connected = tcp_.Connect(host, port, timeoutMs, stop);
  if (connected != NetResult::kOk) return connected;
  return Handshake(host, timeoutMs, stop);
}

NetResult TlsStream::ConnectThrough(const std::string& proxyHost, int proxyPort, const std::string& tunnelRequest,
                                    const std::string& host, int timeoutMs, const std::atomic<bool>& stop) {
  Close();
  failed_ = false;
  protocol_.clear();
  NetResult result = tcp_.Connect(proxyHost, proxyPort, timeoutMs, stop);
  if (result == NetResult::kOk) result = OpenTunnel(tunnelRequest, timeoutMs, stop);
  if (result != NetResult::kOk) {
    tcp_.Close();
    return result;
  }
  return Handshake(host, timeoutMs, stop);
}

NetResult TlsStream::OpenTunnel(const std::string& tunnelRequest, int timeoutMs, const std::atomic<bool>& stop) {
  NetResult result = tcp_.SendAll(tunnelRequest, timeoutMs, stop);
  if (result != NetResult::kOk) return result;
  constexpr size_t kMostHeadBytes = 16 * 1024;
  std::string received;
  char buffer[1024];
  size_t headLength = 0;
  while ((headLength = ResponseHeadLength(received)) == 0) {
    size_t n = 0;
    result = tcp_.Receive(buffer, sizeof buffer, &n, timeoutMs, stop);
    if (result == NetResult::kClosed) result = NetResult::kFailed;
    if (result != NetResult::kOk) return result;
    received.append(buffer, n);
    if (received.size() > kMostHeadBytes) break;
  }
  // The server speaks only after the client's hello, so nothing may follow the answer.
  const std::optional<ResponseHead> head =
      headLength > 0 ? ParseResponseHead(std::string_view(received).substr(0, headLength)) : std::nullopt;
  if (!head || head->status < 200 || head->status > 299 || received.size() != headLength) {
    failed_ = true;
    return NetResult::kFailed;
  }
  return NetResult::kOk;
}

NetResult TlsStream::Handshake(const std::string& host, int timeoutMs, const std::atomic<bool>& stop) {
  auto refuse = [&] {
    Close();
    failed_ = true;
    return NetResult::kFailed;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    session_ = std::make_unique<Session>();
    Session& s = *session_;
    s.credentials = TlsCredentials::Shared().Get();
    if (s.credentials == nullptr) return refuse();
    s.target = Widen(host);

    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    ULONG attributes = 0;
    const SECURITY_STATUS first = InitializeSecurityContextW(s.credentials, nullptr, s.target.data(), kContextFlags, 0,
                                                             0, nullptr, 0, &s.context, &outDesc, &attributes, nullptr);
    if (first != SEC_I_CONTINUE_NEEDED) {
      ContextBuffer dropped(out.pvBuffer);
      // Nothing has gone to the server: these credentials are what the system cannot do.
      if (TlsCredentials::Shared().GiveUpOn(s.credentials)) continue;
      return refuse();
    }
    s.hasContext = true;
    const NetResult sent = SendToken(tcp_, out, timeoutMs, stop);
    if (sent == NetResult::kFailed) return refuse();  // hung up on before the hello went out
    if (sent != NetResult::kOk) {
      Close();
      return sent;
    }
    NetResult net = NetResult::kOk;
    const TlsShake shake = ContinueHandshake(tcp_, s, timeoutMs, stop, &net);
    if (shake == TlsShake::kNetwork) {
      Close();
      return net;
    }
    if (shake == TlsShake::kRefused || !CertificateTrusted(&s.context, s.target) ||
        QueryContextAttributesW(&s.context, SECPKG_ATTR_STREAM_SIZES, &s.sizes) != SEC_E_OK) {
      return refuse();
    }
    protocol_ = ProtocolName(&s.context);
    if (protocol_.empty()) return refuse();
    return NetResult::kOk;
  }
  return refuse();
}

TlsShake ContinueHandshake(TcpStream& tcp, TlsStream::Session& s, int timeoutMs, const std::atomic<bool>& stop,
                           NetResult* netResult) {
  std::vector<char> buffer(16 * 1024);
  bool needMore = s.incoming.empty();
  for (;;) {
    if (needMore) {
      size_t n = 0;
      const NetResult r = tcp.Receive(buffer.data(), buffer.size(), &n, timeoutMs, stop);
      // A server that hangs up in the middle of the handshake will do so again. Hanging up
      // on a hello it has not read resets the connection rather than closing it.
      if (r == NetResult::kClosed || r == NetResult::kFailed) return TlsShake::kRefused;
      if (r != NetResult::kOk) {
        *netResult = r;
        return TlsShake::kNetwork;
      }
      s.incoming.append(buffer.data(), n);
    }
    SecBuffer in[2] = {{static_cast<ULONG>(s.incoming.size()), SECBUFFER_TOKEN, s.incoming.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    ULONG attributes = 0;
    const SECURITY_STATUS status =
        InitializeSecurityContextW(s.credentials, &s.context, s.target.data(), kContextFlags, 0, 0, &inDesc, 0, nullptr,
                                   &outDesc, &attributes, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      ContextBuffer dropped(out.pvBuffer);
      needMore = true;
      continue;
    }
    // An alert SChannel made on a failure goes out too, so the server learns why.
    const NetResult sent = SendToken(tcp, out, timeoutMs, stop);
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) return TlsShake::kRefused;
    if (sent == NetResult::kFailed) return TlsShake::kRefused;  // hung up on, as above
    if (sent != NetResult::kOk) {
      *netResult = sent;
      return TlsShake::kNetwork;
    }
    if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0) {
      s.incoming.erase(0, s.incoming.size() - in[1].cbBuffer);
    } else {
      s.incoming.clear();
    }
    if (status == SEC_E_OK) return TlsShake::kDone;
    needMore = s.incoming.empty();
  }
}

void TlsStream::Close() {
  session_.reset();
  tcp_.Close();
}

}  // namespace pictavo
