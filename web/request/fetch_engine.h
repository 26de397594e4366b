#pragma once
// The request engine proper, on any implementation of the WinINet calls.

#include <optional>
#include <string>

#include "web/request/internet_api.h"
#include "web/request/web_fetch.h"

namespace pictavo {

// Runs the request (and its "301 Moved" follow-ups) and returns the body bytes after the
// character-set conversion, whole. Empty when a handle cannot be opened.
Bytes FetchBody(InternetApi& api, const std::string& url, const WebFetchParams& params);

// The body of a page the program shows, following redirects itself (see WebFetchPage).
std::optional<Bytes> FetchPageBody(InternetApi& api, const std::string& url);

// The status code of a raw header block ("HTTP/1.1 404 Not Found" gives 404); 0 when
// there is no status line.
int ResponseStatus(const std::string& rawHeaders);

// A redirect target resolved against the address that answered with it.
std::string ResolveRedirect(const std::string& address, const std::string& location);

}  // namespace pictavo
