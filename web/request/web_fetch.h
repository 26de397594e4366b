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

#include <optional>
#include <string>

#include "web/request/default_user_agent.h"
#include "web/request/web_fetch_params.h"
#include "base/bytes.h"

namespace pictavo {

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
// A server silent past a time limit fails the fetch like any other.
std::optional<std::string> WebFetchPage(const std::string& url, const WebTimeLimits& limits = {});
std::optional<Bytes> WebFetchPageBytes(const std::string& url, const WebTimeLimits& limits = {});

}  // namespace pictavo
