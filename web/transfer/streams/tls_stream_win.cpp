#define SECURITY_WIN32
// SCH_CREDENTIALS, the only way newer systems offer TLS 1.3, is declared under this name.
#define SCHANNEL_USE_BLACKLISTS
#include <windows.h>
#include <subauth.h>
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "web/transfer/http/http_response_head.h"
#include "web/transfer/streams/tls_stream.h"

namespace pictavo {
namespace {

// One credentials handle for the process: SChannel keeps its session cache per handle, so
// the connections of a task and the tasks after it resume sessions instead of doing a full
// handshake each time.
//
// TLS 1.2 and 1.3 are asked for by name: a Windows 7 client that does not ask gets no
// TLS 1.2. A system that cannot set up 1.3 refuses those credentials, or the first
// handshake with them, and 1.2 alone is used. Wine 8 takes SCH_CREDENTIALS but ignores
// the protocols it disables (its defaults still offer TLS 1.0 and 1.1), and maps no 1.3
// from SCHANNEL_CRED, so it speaks 1.2; what a session ends up with is checked after
// the handshake either way.
class Credentials {
 public:
  static Credentials& Shared() {
    static Credentials shared;
    return shared;
  }
  ~Credentials() {
    if (hasBoth_) FreeCredentialsHandle(&both_);
    if (hasTwelve_) FreeCredentialsHandle(&twelve_);
  }
  // Null when the system offers no TLS at all.
  CredHandle* Get() {
    std::lock_guard lock(mutex_);
    if (hasBoth_ && !bothBroken_) return &both_;
    return hasTwelve_ ? &twelve_ : nullptr;
  }
  // The handle with 1.3 failed before anything reached the server: the system cannot
  // use it. True when there is another to try.
  bool GiveUpOn(CredHandle* handle) {
    std::lock_guard lock(mutex_);
    if (handle != &both_ || !hasTwelve_) return false;
    bothBroken_ = true;
    return true;
  }

 private:
  Credentials() {
    // Newer systems offer TLS 1.3 only through SCH_CREDENTIALS, which says what is off;
    // older ones know only SCHANNEL_CRED, which says what is on.
    hasBoth_ = AcquireNew(&both_) || AcquireOld(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT, &both_);
    hasTwelve_ = AcquireOld(SP_PROT_TLS1_2_CLIENT, &twelve_);
  }
  // The certificate is checked below, with the host name, as the system's HTTPS policy
  // checks it; no client certificate is ever offered.
  static constexpr DWORD kCredFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;

  static bool AcquireNew(CredHandle* handle) {
    TLS_PARAMETERS tls{};
    tls.grbitDisabledProtocols = ~static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT);
    SCH_CREDENTIALS cred{};
    cred.dwVersion = SCH_CREDENTIALS_VERSION;
    cred.dwFlags = kCredFlags;
    cred.cTlsParameters = 1;
    cred.pTlsParameters = &tls;
    return Acquire(&cred, handle);
  }
  static bool AcquireOld(DWORD protocols, CredHandle* handle) {
    SCHANNEL_CRED cred{};
    cred.dwVersion = SCHANNEL_CRED_VERSION;
    cred.grbitEnabledProtocols = protocols;
    cred.dwFlags = kCredFlags;
    return Acquire(&cred, handle);
  }
  static bool Acquire(void* cred, CredHandle* handle) {
    TimeStamp expiry;
    wchar_t package[] = UNISP_NAME_W;
    return AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, cred, nullptr, nullptr, handle,
                                     &expiry) == SEC_E_OK;
  }

  std::mutex mutex_;
  CredHandle both_{};
  CredHandle twelve_{};
  bool hasBoth_ = false;
  bool hasTwelve_ = false;
  bool bothBroken_ = false;
};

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

struct CertContextFree {
  void operator()(const CERT_CONTEXT* c) const { CertFreeCertificateContext(c); }
};
struct ChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* c) const { CertFreeCertificateChain(c); }
};

// The server's certificate against the system's roots, the host name and the dates, by
// the same policy the system uses for HTTPS.
bool CertificateTrusted(CtxtHandle* context, const std::string& host) {
  PCCERT_CONTEXT raw = nullptr;
  if (QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &raw) != SEC_E_OK || raw == nullptr) {
    return false;
  }
  std::unique_ptr<const CERT_CONTEXT, CertContextFree> cert(raw);
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT rawChain = nullptr;
  // The server's own store holds the intermediates it sent.
  if (!CertGetCertificateChain(nullptr, cert.get(), nullptr, cert->hCertStore, &chainPara, 0, nullptr, &rawChain) ||
      rawChain == nullptr) {
    return false;
  }
  std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(rawChain);
  std::wstring name = Widen(host);
  HTTPSPolicyCallbackData https{};
  https.cbStruct = sizeof https;
  https.dwAuthType = AUTHTYPE_SERVER;
  https.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policyPara{};
  policyPara.cbSize = sizeof policyPara;
  policyPara.pvExtraPolicyPara = &https;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policyPara, &status)) return false;
  return status.dwError == 0;
}

// "TLS 1.2" or "TLS 1.3"; empty for anything older, which is refused.
std::string ProtocolName(CtxtHandle* context) {
  SecPkgContext_ConnectionInfo info{};
  if (QueryContextAttributesW(context, SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK) return "";
  if (info.dwProtocol & SP_PROT_TLS1_3_CLIENT) return "TLS 1.3";
  if (info.dwProtocol & SP_PROT_TLS1_2_CLIENT) return "TLS 1.2";
  return "";
}

}  // namespace

struct TlsStream::Session {
  CredHandle* credentials = nullptr;
  CtxtHandle context{};
  bool hasContext = false;
  std::wstring target;
  SecPkgContext_StreamSizes sizes{};
  std::string incoming;   // records received and not yet decrypted
  std::string plain;      // decrypted bytes not yet handed out
  size_t plainPos = 0;
  bool closeNotify = false;

  ~Session() {
    if (hasContext) DeleteSecurityContext(&context);
  }
};

TlsStream::TlsStream() = default;
TlsStream::~TlsStream() { Close(); }

namespace {

// Sends a token SChannel made and frees it.
NetResult SendToken(TcpStream& tcp, SecBuffer& token, int timeoutMs, const std::atomic<bool>& stop) {
  ContextBuffer owned(token.pvBuffer);
  token.pvBuffer = nullptr;
  if (owned == nullptr || token.cbBuffer == 0) return NetResult::kOk;
  return tcp.SendAll(std::string_view(static_cast<const char*>(owned.get()), token.cbBuffer), timeoutMs, stop);
}

enum class Shake { kDone, kNetwork, kRefused };

// Runs the handshake on from what is in session.incoming (the server's records so far),
// until the context is complete. Also used for what a server sends after the handshake
// (TLS 1.3 tickets and key updates show as a renegotiation).
Shake ContinueHandshake(TcpStream& tcp, TlsStream::Session& s, int timeoutMs,
                        const std::atomic<bool>& stop, NetResult* netResult);

}  // namespace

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
    s.credentials = Credentials::Shared().Get();
    if (s.credentials == nullptr) return refuse();
    s.target = Widen(host);

    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    ULONG attributes = 0;
    const SECURITY_STATUS first =
        InitializeSecurityContextW(s.credentials, nullptr, s.target.data(), kContextFlags, 0, 0, nullptr, 0,
                                   &s.context, &outDesc, &attributes, nullptr);
    if (first != SEC_I_CONTINUE_NEEDED) {
      ContextBuffer dropped(out.pvBuffer);
      // Nothing has gone to the server: these credentials are what the system cannot do.
      if (Credentials::Shared().GiveUpOn(s.credentials)) continue;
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
    const Shake shake = ContinueHandshake(tcp_, s, timeoutMs, stop, &net);
    if (shake == Shake::kNetwork) {
      Close();
      return net;
    }
    if (shake == Shake::kRefused || !CertificateTrusted(&s.context, host) ||
        QueryContextAttributesW(&s.context, SECPKG_ATTR_STREAM_SIZES, &s.sizes) != SEC_E_OK) {
      return refuse();
    }
    protocol_ = ProtocolName(&s.context);
    if (protocol_.empty()) return refuse();
    return NetResult::kOk;
  }
  return refuse();
}

namespace {

Shake ContinueHandshake(TcpStream& tcp, TlsStream::Session& s, int timeoutMs, const std::atomic<bool>& stop,
                        NetResult* netResult) {
  std::vector<char> buffer(16 * 1024);
  bool needMore = s.incoming.empty();
  for (;;) {
    if (needMore) {
      size_t n = 0;
      const NetResult r = tcp.Receive(buffer.data(), buffer.size(), &n, timeoutMs, stop);
      // A server that hangs up in the middle of the handshake will do so again. Hanging up
      // on a hello it has not read resets the connection rather than closing it.
      if (r == NetResult::kClosed || r == NetResult::kFailed) return Shake::kRefused;
      if (r != NetResult::kOk) {
        *netResult = r;
        return Shake::kNetwork;
      }
      s.incoming.append(buffer.data(), n);
    }
    SecBuffer in[2] = {{static_cast<ULONG>(s.incoming.size()), SECBUFFER_TOKEN, s.incoming.data()},
                       {0, SECBUFFER_EMPTY, nullptr}};
    SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
    SecBuffer out{0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, &out};
    ULONG attributes = 0;
    const SECURITY_STATUS status = InitializeSecurityContextW(s.credentials, &s.context, s.target.data(),
                                                              kContextFlags, 0, 0, &inDesc, 0, nullptr, &outDesc,
                                                              &attributes, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) {
      ContextBuffer dropped(out.pvBuffer);
      needMore = true;
      continue;
    }
    // An alert SChannel made on a failure goes out too, so the server learns why.
    const NetResult sent = SendToken(tcp, out, timeoutMs, stop);
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) return Shake::kRefused;
    if (sent == NetResult::kFailed) return Shake::kRefused;  // hung up on, as above
    if (sent != NetResult::kOk) {
      *netResult = sent;
      return Shake::kNetwork;
    }
    if (in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0) {
      s.incoming.erase(0, s.incoming.size() - in[1].cbBuffer);
    } else {
      s.incoming.clear();
    }
    if (status == SEC_E_OK) return Shake::kDone;
    needMore = s.incoming.empty();
  }
}

}  // namespace

NetResult TlsStream::SendAll(std::string_view data, int timeoutMs, const std::atomic<bool>& stop) {
  if (!session_ || !tcp_.IsOpen()) return NetResult::kFailed;
  Session& s = *session_;
  const size_t most = s.sizes.cbMaximumMessage;
  std::vector<char> record(s.sizes.cbHeader + most + s.sizes.cbTrailer);
  while (!data.empty()) {
    const size_t piece = std::min(data.size(), most);
    std::memcpy(record.data() + s.sizes.cbHeader, data.data(), piece);
    SecBuffer buffers[4] = {
        {s.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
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
          const Shake shake = ContinueHandshake(tcp_, s, timeoutMs, stop, &net);
          if (shake == Shake::kNetwork) return net;
          if (shake == Shake::kRefused) return fail();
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

void TlsStream::Close() {
  session_.reset();
  tcp_.Close();
}

}  // namespace pictavo
