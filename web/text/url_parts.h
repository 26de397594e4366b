#pragma once

#include <string>
#include <string_view>

namespace pictavo {

// The pieces of an address that a connection is made from. An address without a scheme
// counts as an "http://" address.

// The host, lower-cased; followed by ":" and the port as written when `keepPort` is true.
std::string UrlHost(std::string_view address, bool keepPort = false);

// The port written after the host (its leading digits; 0 when there are none), else 443
// for "https" addresses and 80 for the others.
int UrlPort(std::string_view address);

// The path with its query (and anything after them), as written; "/" when there is none.
std::string UrlPath(std::string_view address);

}  // namespace pictavo
