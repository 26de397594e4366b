#pragma once
// A scripted stand-in for WinINet that logs every call the engine makes: what a loopback
// server cannot show (TLS requests, proxy access, the order of closing, the failures of
// the open calls).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "web/request/internet_api.h"

namespace pictavo::testing {

inline HINTERNET FakeHandle(std::uintptr_t n) { return reinterpret_cast<HINTERNET>(n); }
inline const HINTERNET kRoot = FakeHandle(1);
inline const HINTERNET kConnection = FakeHandle(2);
inline const HINTERNET kRequest = FakeHandle(3);

std::string Text(const char* s);

struct ScriptedResponse {
  std::optional<std::string> rawHeaders;  // absent: every header query fails
  std::string body;
  bool readFailsAtEnd = false;  // the connection breaks after the body: the read fails
  bool endless = false;         // the body never ends
};

// Logs every call as one line of text and answers from a script keyed by server and
// object ("host/path?query").
class ScriptedInternet final : public InternetApi {
 public:
  bool failOpen = false, failConnect = false, failOpenRequest = false, throwOnRead = false;
  std::map<std::string, ScriptedResponse> responses;
  std::vector<std::string> log;

  HINTERNET Open(const char* agent, DWORD accessType, const char* proxyList, const char* bypassList,
                 DWORD flags) override;
  HINTERNET Connect(HINTERNET root, const char* server, INTERNET_PORT port, const char* user, const char* password,
                    DWORD service, DWORD flags, DWORD_PTR context) override;
  HINTERNET OpenRequest(HINTERNET connection, const char* verb, const char* object, const char* version,
                        const char* referrer, const char** acceptTypes, DWORD flags, DWORD_PTR context) override;
  BOOL SendRequest(HINTERNET request, const char* headers, DWORD headersLength, void* body, DWORD bodyLength) override;
  BOOL ReadFile(HINTERNET, void* buffer, DWORD bytesToRead, DWORD* bytesRead) override;
  // The raw block as WinINet gives it (ERROR_INSUFFICIENT_BUFFER and the length it needs
  // when it does not fit), the numeric status code, and the Content-Length line.
  BOOL QueryInfo(HINTERNET, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index) override;
  // Kept apart from the log: every call sets them on every handle.
  std::vector<std::tuple<HINTERNET, DWORD, DWORD>> options;  // handle, option, value
  BOOL SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD length) override;
  BOOL CloseHandle(HINTERNET handle) override;

 private:
  std::string server_, current_;
  std::size_t delivered_ = 0;
};

}  // namespace pictavo::testing
