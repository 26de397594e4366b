// Any bytes as an address and as the Location a server answers with. Whatever is taken
// becomes a request line and a Host line, so it must carry no control byte, blank or
// fragment, name a port the socket can use, and read back as the same address. The
// normal form of any address is its own normal form, and one of a taken address is taken.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/require.h"
#include "web/transfer/http/address_normal_form.h"
#include "web/transfer/http/http_address.h"

namespace {

using pictavo::HasControlBytes;
using pictavo::HttpAddress;

using pictavo::fuzz::Require;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool Same(const HttpAddress& a, const HttpAddress& b) {
  return a.secure == b.secure && a.host == b.host && a.port == b.port && a.path == b.path;
}

void RequireSound(const HttpAddress& address) {
  Require(!address.host.empty() && !HasControlBytes(address.host) && address.host.find(' ') == std::string::npos);
  Require(address.host.find('/') == std::string::npos);
  Require(address.port >= 1 && address.port <= 65535);
  Require(!address.path.empty() && address.path.front() == '/');
  Require(!HasControlBytes(address.path));
  Require(address.path.find_first_of(" #") == std::string::npos);
  Require(address.host.find(':') == std::string::npos);
  // Written out and read again it is the same address.
  const auto again = pictavo::ParseHttpAddress(pictavo::AbsoluteAddressOf(address));
  Require(again && Same(*again, address));
  const std::string host = pictavo::HostHeaderOf(address);
  Require(host == address.host || host == address.host + ":" + std::to_string(address.port));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string url = input.ConsumeRandomLengthString(256);
  const std::string location = input.ConsumeRemainingBytesAsString();

  const auto parsed = pictavo::ParseHttpAddress(url);
  if (parsed) {
    Require(StartsWithNoCase(url, parsed->secure ? "https://" : "http://") && !HasControlBytes(url));
    RequireSound(*parsed);
  }
  const std::string normal = pictavo::NormalAddress(url);
  Require(pictavo::NormalAddress(normal) == normal);
  if (parsed) {
    const auto again = pictavo::ParseHttpAddress(normal);
    Require(again && again->secure == parsed->secure && again->port == parsed->port);
  }
  Require(url.starts_with(pictavo::DefaultReferer(url)));
  if (const auto proxy = pictavo::ParseProxyEndpoint(url)) {
    RequireSound(*proxy);
    Require(!proxy->secure);  // a proxy is spoken to in plain HTTP
  }

  const HttpAddress base = parsed ? *parsed : HttpAddress{"127.0.0.1", 8931, "/qqtouxiang/list_2.html"};
  const auto target = pictavo::ResolveLocation(base, location);
  if (!target) return 0;
  Require(!location.empty() && !HasControlBytes(location));
  RequireSound(*target);
  if (location.find("://") != std::string::npos) {
    const auto direct = pictavo::ParseHttpAddress(location);
    Require(direct && Same(*direct, *target));
  } else if (!location.starts_with("//")) {
    // Host-relative and directory-relative targets stay on the base's server and scheme.
    Require(target->host == base.host && target->port == base.port && target->secure == base.secure);
  }
  return 0;
}
