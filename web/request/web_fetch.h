#pragma once
// One HTTP or HTTPS request through WinINet, returning the response body.
//
// The program itself calls WebFetch(url) or WebFetchBytes(url); every other parameter
// is for general use. The parameters follow the address in their fixed order as the
// fields of WebFetchParams, so a caller names only those it uses:
//
//   std::string cookies, location;
//   WebFetch(url, {.sendCookies = &cookies, .location = &location, .noRedirect = true});
//
// A caller's variable that the engine reads and overwrites is passed by pointer; a null
// pointer means the parameter is absent, which is not the same as an empty variable
// (an empty `sendCookies` still switches the platform's own cookie handling off).

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "web/request/default_user_agent.h"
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

struct WebFetchParams {
    int method = 0;                           // 1: POST; any other: GET. Not 0: a body is sent
    std::string postText{};                   // body text, used when postBytes is empty
    std::string* sendCookies = nullptr;       // in/out: sent as "Cookie:", received merged in
    std::string* receivedCookies = nullptr;   // out: the response's cookies, "a=1; b=2"
    std::string* extraHeaders = nullptr;      // in/out: CR LF separated; defaults appended
    std::string* location = nullptr;          // in/out: Location value, else the raw headers
    bool noRedirect = false;                  // true: the platform follows no redirect
    Bytes* postBytes = nullptr;               // in/out: body bytes; filled from postText
    std::optional<std::string> proxy{};       // "host:port"; present selects proxy access
    std::string* rawHeaders = nullptr;        // out: status line and header lines, CR LF
    WebTimeLimits timeLimits{};               // the waits of every request of the call
};

// The body as text: after the UTF-8 to GBK conversion, cut before the first zero byte.
// Empty text on failure.
std::string WebFetch(const std::string& url, const WebFetchParams& params = {});

// The body as bytes, whole (after the same conversion). Empty bytes on failure.
Bytes WebFetchBytes(const std::string& url, const WebFetchParams& params = {});

// A page or picture the program shows. Every redirect is followed here rather than by
// the platform library (which follows them without end on some systems), at most
// kMaxPageRedirects of them. Empty when nothing answered, when the answer is an error
// status (4xx, 5xx), when the redirects do not end, when the body is partial (a failed
// read, fewer bytes than announced) or longer than kMaxPageBytes; a page with an empty
// body is an empty text, not a failure. Nothing is thrown.
inline constexpr int kMaxPageRedirects = 10;
// The server does not decide how much memory the program takes; real list pages are far
// smaller (a 10 MB one is still listed).
inline constexpr std::size_t kMaxPageBytes = 32u << 20;
// A server silent past a time limit fails the fetch like any other.
std::optional<std::string> WebFetchPage(const std::string& url, const WebTimeLimits& limits = {});
std::optional<Bytes> WebFetchPageBytes(const std::string& url, const WebTimeLimits& limits = {});

}  // namespace pictavo
