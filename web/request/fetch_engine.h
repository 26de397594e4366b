#pragma once
// The request engine proper, on any implementation of the WinINet calls.

#include <cstddef>
#include <optional>
#include <string>

#include "web/request/internet_api.h"
#include "web/request/web_fetch_params.h"
#include "base/bytes.h"

namespace pictavo {

// Runs the request (and its "301 Moved" follow-ups) and returns the body bytes after the
// character-set conversion, whole. Empty when a handle cannot be opened.
Bytes FetchBody(InternetApi& api, const std::string& url, const WebFetchParams& params);

// The body of a page the program shows, following redirects itself (see WebFetchPage):
// whole or nothing, and at most maxBodyBytes long.
std::optional<Bytes> FetchPageBody(InternetApi& api, const std::string& url, std::size_t maxBodyBytes = kMaxPageBytes,
                                   const WebTimeLimits& limits = {});

// A redirect target resolved against the address that answered with it.
std::string ResolveRedirect(const std::string& address, const std::string& location);

}  // namespace pictavo
