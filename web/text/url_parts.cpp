#include "web/text/url_parts.h"

#include <climits>

#include "web/text/extract_between.h"
#include "web/text/text_find.h"
#include "web/text/text_primitives.h"

namespace pictavo {

std::string UrlHost(std::string_view address, bool keepPort) {
  std::string lowered = LowerCase(address);
  if (lowered.empty() || lowered.back() != '/') lowered += '/';
  std::string_view scheme = "https://";
  if (lowered.compare(0, scheme.size(), scheme) != 0) {
    scheme = "http://";
    if (Find(lowered, scheme) == kNotFound) lowered.insert(0, scheme);
  }
  std::string host = ExtractBetween(lowered, scheme, "/");
  if (!keepPort) {
    const TextPos colon = Find(host, ":");
    if (colon != kNotFound) host.resize(static_cast<std::size_t>(colon - 1));
  }
  return host;
}

int UrlPort(std::string_view address) {
  const std::string host = UrlHost(address, true);
  const TextPos colon = FindLast(host, ":");
  if (colon == kNotFound) return LowerCase(Left(address, 5)) == "https" ? 443 : 80;
  // Digits past any real port saturate rather than overflow; the connection then fails.
  int port = 0;
  for (std::size_t i = static_cast<std::size_t>(colon); i < host.size() && host[i] >= '0' && host[i] <= '9'; ++i) {
    const int digit = host[i] - '0';
    port = port > (INT_MAX - digit) / 10 ? INT_MAX : port * 10 + digit;
  }
  return port;
}

std::string UrlPath(std::string_view address) {
  // The host is looked for after the scheme that UrlHost took it from: from the first byte
  // on, a host such as "h" or "tp" would be found inside "http://" itself.
  TextPos hostFrom = 1;
  if (LowerCase(Left(address, 8)) == "https://") {
    hostFrom = 9;
  } else if (const TextPos scheme = Find(address, "http://", 1, true); scheme != kNotFound) {
    hostFrom = scheme + 7;
  }
  const std::string host = UrlHost(address);
  const TextPos hostAt = host.empty() ? hostFrom : Find(address, host, hostFrom, true);
  const TextPos slash = Find(address, "/", hostAt);
  if (slash == kNotFound) return "/";
  return std::string(address.substr(static_cast<std::size_t>(slash - 1)));
}

}  // namespace pictavo
