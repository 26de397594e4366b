#pragma once
// The request engine proper, on any implementation of the WinINet calls.

#include <string>

#include "web/request/internet_api.h"
#include "web/request/web_fetch.h"

namespace pictavo {

// Runs the request (and its "301 Moved" follow-ups) and returns the body bytes after the
// character-set conversion, whole. Empty when a handle cannot be opened.
Bytes FetchBody(InternetApi& api, const std::string& url, const WebFetchParams& params);

}  // namespace pictavo
