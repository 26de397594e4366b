#pragma once
// What a request is given besides its address, and the limits every request keeps: the
// calls the program makes (web_fetch.h) and the engine that runs them (fetch_engine.h)
// both take these.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "base/bytes.h"

namespace pictavo {

// How many successive "301 Moved" answers are followed before the last one's body is
// returned as it is; two addresses pointing at each other must not loop for ever.
inline constexpr int kMaxPermanentRedirects = 10;

// How long a request waits on the server: to connect, to send the request, and for each
// read of the answer (its head included). WinINet's own waits are long on Windows and
// endless under Wine, so a server that accepts and never answers would hold a fetch for
// ever. A server that keeps sending is bounded by the page size instead.
inline constexpr std::chrono::milliseconds kRequestTimeLimit{30'000};
struct WebTimeLimits {
  std::chrono::milliseconds connect = kRequestTimeLimit;
  std::chrono::milliseconds send = kRequestTimeLimit;
  std::chrono::milliseconds receive = kRequestTimeLimit;
};

// The parameters after the address, in their fixed order (web_fetch.h tells how a
// caller passes them).
struct WebFetchParams {
  int method = 0;                          // 1: POST; any other: GET. Not 0: a body is sent
  std::string postText{};                  // body text, used when postBytes is empty
  std::string* sendCookies = nullptr;      // in/out: sent as "Cookie:", received merged in
  std::string* receivedCookies = nullptr;  // out: the response's cookies, "a=1; b=2"
  std::string* extraHeaders = nullptr;     // in/out: CR LF separated; defaults appended
  std::string* location = nullptr;         // in/out: Location value, else the raw headers
  bool noRedirect = false;                 // true: the platform follows no redirect
  Bytes* postBytes = nullptr;              // in/out: body bytes; filled from postText
  std::optional<std::string> proxy{};      // "host:port"; present selects proxy access
  std::string* rawHeaders = nullptr;       // out: status line and header lines, CR LF
  WebTimeLimits timeLimits{};              // the waits of every request of the call
};

// A page or picture the program shows (WebFetchPage) follows at most this many
// redirects itself.
inline constexpr int kMaxPageRedirects = 10;
// The server does not decide how much memory the program takes; real list pages are far
// smaller (a 10 MB one is still listed).
inline constexpr std::size_t kMaxPageBytes = 32u << 20;

}  // namespace pictavo
