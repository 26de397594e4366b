#pragma once
// Addresses the transfer service fetches: "http://host[:port]/path" and
// "https://host[:port]/path", taken apart and put back together for requests, redirects
// and the default Referer.

#include <optional>
#include <string>
#include <string_view>

namespace pictavo {

struct HttpAddress {
  std::string host;
  int port = 80;
  std::string path;     // from the first "/" after the host, without any "#fragment"
  bool secure = false;  // "https://": the connection speaks TLS
};

// Refuses (nullopt) anything but "http://" or "https://" with a host and a "/" after it, a bad port,
// and control characters, which would let an address add lines to the request.
std::optional<HttpAddress> ParseHttpAddress(std::string_view url);

// Bytes below 0x20 and DEL: in an address or a header value they would start a new
// request line.
bool HasControlBytes(std::string_view text);

// 80 for "http://", 443 for "https://".
int DefaultPortOf(const HttpAddress& address);

// "host" for the scheme's default port, "host:port" otherwise: what the Host line carries.
std::string HostHeaderOf(const HttpAddress& address);

std::string AbsoluteAddressOf(const HttpAddress& address);

// The target of a 301/302: absolute, scheme-relative, host-relative or relative to the
// directory of base; a scheme-relative one keeps base's scheme. nullopt for what
// ParseHttpAddress would refuse.
std::optional<HttpAddress> ResolveLocation(const HttpAddress& base, std::string_view location);

// The address up to, not including, its last "/".
std::string DefaultReferer(std::string_view url);

}  // namespace pictavo

namespace pictavo {

// A proxy given as "host:port" or "http://host:port/"; port 80 when none is written.
// The proxy itself is spoken to in plain HTTP, so "https://" is refused.
std::optional<HttpAddress> ParseProxyEndpoint(std::string_view proxy);

}  // namespace pictavo
