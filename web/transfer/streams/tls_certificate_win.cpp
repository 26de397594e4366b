/*
 * Takes the server's certificate from a finished handshake, builds its chain and puts that chain
 * to the system's SSL policy together with the host name. A step that cannot be carried out counts
 * as a refusal.
 */
#include "web/transfer/streams/tls_certificate_win.h"

#include <memory>

namespace pictavo {
namespace {

struct CertContextFree {
  void operator()(const CERT_CONTEXT* c) const { CertFreeCertificateContext(c); }
};
struct ChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* c) const { CertFreeCertificateChain(c); }
};

}  // namespace

bool CertificateTrusted(CtxtHandle* context, const std::wstring& host) {
  PCCERT_CONTEXT raw = nullptr;
  if (QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &raw) != SEC_E_OK || raw == nullptr) {
    return false;
  }
  // The query hands over a reference that the caller must free, on the early returns too.
  std::unique_ptr<const CERT_CONTEXT, CertContextFree> cert(raw);
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  // The chain is asked for with server authentication as its intended use.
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
  // A copy, because pwszServerName wants a writable pointer; it has to live until the policy call
  // returns.
  std::wstring name = host;
  HTTPSPolicyCallbackData https{};
  https.cbStruct = sizeof https;
  https.dwAuthType = AUTHTYPE_SERVER;
  https.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policyPara{};
  policyPara.cbSize = sizeof policyPara;
  policyPara.pvExtraPolicyPara = &https;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // A true return only means that the check could be made; the verdict is in status.dwError, where
  // 0 means accepted.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policyPara, &status)) return false;
  return status.dwError == 0;
}

}  // namespace pictavo
