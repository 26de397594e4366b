// Adds a test CA (a DER file) to the LocalMachine Root store of the Wine prefix it runs
// in, or takes it out again. Only for the tests' own prefix.
// Usage: trust_test_ca add|remove FILE.der

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

struct StoreClose {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};

int Fail(const char* what) {
  std::fprintf(stderr, "trust_test_ca: %s (error %lu)\n", what, GetLastError());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return Fail("usage: trust_test_ca add|remove FILE.der");
  const std::wstring verb = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (der.empty()) return Fail("cannot read the certificate");
  // The registry store itself: Wine's logical Root store takes additions to the registry
  // but forgets deletions when it is closed.
  std::unique_ptr<void, StoreClose> store(
      CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
  if (!store) return Fail("cannot open the LocalMachine Root store");
  const BYTE* bytes = reinterpret_cast<const BYTE*>(der.data());
  const DWORD size = static_cast<DWORD>(der.size());
  if (verb == L"add") {
    if (!CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, bytes, size, CERT_STORE_ADD_REPLACE_EXISTING,
                                          nullptr)) {
      return Fail("cannot add the certificate");
    }
    return 0;
  }
  if (verb != L"remove") return Fail("usage: trust_test_ca add|remove FILE.der");
  PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, bytes, size);
  if (wanted == nullptr) return Fail("not a certificate");
  PCCERT_CONTEXT found =
      CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
  CertFreeCertificateContext(wanted);
  // CertDeleteCertificateFromStore frees the context it is given.
  if (found != nullptr && !CertDeleteCertificateFromStore(found)) return Fail("cannot remove the certificate");
  return 0;
}
