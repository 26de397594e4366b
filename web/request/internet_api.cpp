/*
 * Forwards each call of the request engine's interface straight to the matching ANSI WinINet
 * function, adding no checks, retries or state, and hands out one shared instance of that adapter.
 */
#include "web/request/internet_api.h"

namespace pictavo {
namespace {

class SystemWinInet final : public InternetApi {
 public:
  HINTERNET Open(const char* agent, DWORD accessType, const char* proxyList, const char* bypassList,
                 DWORD flags) override {
    return InternetOpenA(agent, accessType, proxyList, bypassList, flags);
  }
  HINTERNET Connect(HINTERNET root, const char* server, INTERNET_PORT port, const char* user, const char* password,
                    DWORD service, DWORD flags, DWORD_PTR context) override {
    return InternetConnectA(root, server, port, user, password, service, flags, context);
  }
  HINTERNET OpenRequest(HINTERNET connection, const char* verb, const char* object, const char* version,
                        const char* referrer, const char** acceptTypes, DWORD flags, DWORD_PTR context) override {
    return HttpOpenRequestA(connection, verb, object, version, referrer, acceptTypes, flags, context);
  }
  BOOL SendRequest(HINTERNET request, const char* headers, DWORD headersLength, void* body, DWORD bodyLength) override {
    return HttpSendRequestA(request, headers, headersLength, body, bodyLength);
  }
  // At the end of the body this succeeds with a count of 0, so a caller must test both the result
  // and the count to tell the end from a failure.
  BOOL ReadFile(HINTERNET request, void* buffer, DWORD bytesToRead, DWORD* bytesRead) override {
    return InternetReadFile(request, buffer, bytesToRead, bytesRead);
  }
  // Nothing may run after the query here: QueryWholeRawHeaders reads GetLastError() next to decide
  // whether to retry with a larger buffer.
  BOOL QueryInfo(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index) override {
    return HttpQueryInfoA(request, infoLevel, buffer, bufferLength, index);
  }
  BOOL SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD length) override {
    return InternetSetOptionA(handle, option, buffer, length);
  }
  // WinINet handles must go to InternetCloseHandle, not to the kernel function that shares this
  // method's name.
  BOOL CloseHandle(HINTERNET handle) override { return InternetCloseHandle(handle); }
};

}  // namespace

InternetApi& SystemInternetApi() {
  // Built on the first call, once even when threads race; callers borrow the reference and must
  // not delete it.
  static SystemWinInet api;
  return api;
}

}  // namespace pictavo
