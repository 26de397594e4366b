#pragma once
// The WinINet calls the request engine makes, behind one small interface so that the
// arguments it passes (agent, access type, port, object, flags) can be observed in tests
// where no real server can show them, such as a TLS request.

#include <windows.h>
#include <wininet.h>

namespace pictavo {

class InternetApi {
 public:
  virtual ~InternetApi() = default;

  virtual HINTERNET Open(const char* agent, DWORD accessType, const char* proxyList, const char* bypassList,
                         DWORD flags) = 0;
  virtual HINTERNET Connect(HINTERNET root, const char* server, INTERNET_PORT port, const char* user,
                            const char* password, DWORD service, DWORD flags, DWORD_PTR context) = 0;
  virtual HINTERNET OpenRequest(HINTERNET connection, const char* verb, const char* object, const char* version,
                                const char* referrer, const char** acceptTypes, DWORD flags, DWORD_PTR context) = 0;
  virtual BOOL SendRequest(HINTERNET request, const char* headers, DWORD headersLength, void* body,
                           DWORD bodyLength) = 0;
  virtual BOOL ReadFile(HINTERNET request, void* buffer, DWORD bytesToRead, DWORD* bytesRead) = 0;
  virtual BOOL QueryInfo(HINTERNET request, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index) = 0;
  virtual BOOL SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD length) = 0;
  virtual BOOL CloseHandle(HINTERNET handle) = 0;
};

// The process's real WinINet (the ANSI functions: the site's texts and addresses are
// GBK or ASCII bytes and go out as they are).
InternetApi& SystemInternetApi();

}  // namespace pictavo
