#pragma once
// Addresses the transfer service fetches: "http://host[:port]/path", taken apart and
// put back together for requests, redirects and the default Referer.

#include <optional>
#include <string>
#include <string_view>

namespace pictavo {

struct HttpAddress {
  std::string host;
  int port = 80;
  std::string path;  // from the first "/" after the host, without any "#fragment"
};

// Refuses (nullopt) anything but "http://" with a host and a "/" after it, a bad port,
// and control characters, which would let an address add lines to the request.
std::optional<HttpAddress> ParseHttpAddress(std::string_view url);

// Bytes below 0x20 and DEL: in an address or a header value they would start a new
// request line.
bool HasControlBytes(std::string_view text);

// "host" for port 80, "host:port" otherwise: what the Host line carries.
std::string HostHeaderOf(const HttpAddress& address);

std::string AbsoluteAddressOf(const HttpAddress& address);

// The target of a 301/302: absolute, scheme-relative, host-relative or relative to the
// directory of base. nullopt for what ParseHttpAddress would refuse.
std::optional<HttpAddress> ResolveLocation(const HttpAddress& base, std::string_view location);

// The address up to, not including, its last "/".
std::string DefaultReferer(std::string_view url);

}  // namespace pictavo

namespace pictavo {

// A proxy given as "host:port" or "http://host:port/"; port 80 when none is written.
std::optional<HttpAddress> ParseProxyEndpoint(std::string_view proxy);

}  // namespace pictavo
