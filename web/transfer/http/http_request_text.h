#pragma once
// The bytes of the GET request each connection of a transfer sends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/transfer/http/http_address.h"

namespace pictavo {

inline constexpr std::string_view kTransferUserAgent = "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";

// rangeStart: ask for the file from that byte on ("Range: bytes=N-"). ifRange: with a
// range, the validator of the answer the bytes before it came from ("If-Range: ..."), so
// that a server whose file has changed since sends the whole new file instead of a range
// of it; left out when empty or when it holds control bytes.
std::string BuildDirectRequest(const HttpAddress& address, std::string_view referer, std::optional<int64_t> rangeStart,
                               std::string_view ifRange = {});

// Through a proxy the request line carries the full address and only three header lines
// follow; there is no Range line, so a proxied transfer always starts at byte 0.
std::string BuildProxyRequest(const HttpAddress& address);

// What opens a tunnel through a proxy to an "https://" address: only its host and port,
// the request itself goes inside TLS.
std::string BuildTunnelRequest(const HttpAddress& address);

}  // namespace pictavo
