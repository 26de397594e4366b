#include "web/transfer/streams/tls_credentials_win.h"

namespace pictavo {
namespace {

// The certificate is checked after the handshake, with the host name, as the system's
// HTTPS policy checks it; no client certificate is ever offered.
constexpr DWORD kCredFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;

bool Acquire(void* cred, CredHandle* handle) {
  TimeStamp expiry;
  wchar_t package[] = UNISP_NAME_W;
  return AcquireCredentialsHandleW(nullptr, package, SECPKG_CRED_OUTBOUND, nullptr, cred, nullptr, nullptr, handle,
                                   &expiry) == SEC_E_OK;
}

bool AcquireNew(CredHandle* handle) {
  TLS_PARAMETERS tls{};
  tls.grbitDisabledProtocols = ~static_cast<DWORD>(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT);
  SCH_CREDENTIALS cred{};
  cred.dwVersion = SCH_CREDENTIALS_VERSION;
  cred.dwFlags = kCredFlags;
  cred.cTlsParameters = 1;
  cred.pTlsParameters = &tls;
  return Acquire(&cred, handle);
}

bool AcquireOld(DWORD protocols, CredHandle* handle) {
  SCHANNEL_CRED cred{};
  cred.dwVersion = SCHANNEL_CRED_VERSION;
  cred.grbitEnabledProtocols = protocols;
  cred.dwFlags = kCredFlags;
  return Acquire(&cred, handle);
}

}  // namespace

TlsCredentials& TlsCredentials::Shared() {
  static TlsCredentials shared;
  return shared;
}

TlsCredentials::TlsCredentials() {
  // Newer systems offer TLS 1.3 only through SCH_CREDENTIALS, which says what is off;
  // older ones know only SCHANNEL_CRED, which says what is on.
  hasBoth_ = AcquireNew(&both_) || AcquireOld(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT, &both_);
  hasTwelve_ = AcquireOld(SP_PROT_TLS1_2_CLIENT, &twelve_);
}

TlsCredentials::~TlsCredentials() {
  if (hasBoth_) FreeCredentialsHandle(&both_);
  if (hasTwelve_) FreeCredentialsHandle(&twelve_);
}

CredHandle* TlsCredentials::Get() {
  std::lock_guard lock(mutex_);
  if (hasBoth_ && !bothBroken_) return &both_;
  return hasTwelve_ ? &twelve_ : nullptr;
}

bool TlsCredentials::GiveUpOn(CredHandle* handle) {
  std::lock_guard lock(mutex_);
  if (handle != &both_ || !hasTwelve_) return false;
  bothBroken_ = true;
  return true;
}

}  // namespace pictavo
