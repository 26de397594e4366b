/*
 * Takes http and https addresses apart and rebuilds them as text for request lines, Host headers
 * and redirects. ParseHttpAddress is the common gate: ResolveLocation and ParseProxyEndpoint first
 * build a full address string and then hand it over, so redirect targets and proxies meet the same
 * checks on host, port and control bytes. The functions that write an address back work from the
 * parsed struct alone.
 */
#include "web/transfer/http/http_address.h"

#include <cctype>

namespace pictavo {
namespace {

constexpr std::string_view kScheme = "http://";
constexpr std::string_view kSecureScheme = "https://";

std::string_view SchemeOf(const HttpAddress& address) { return address.secure ? kSecureScheme : kScheme; }

// The prefix must be given in lower case, because only text is folded. The cast keeps bytes above
// 0x7F from reaching tolower as negative values, which is undefined.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// A blank is not allowed in a request line; the site's addresses sometimes carry one.
std::string EncodeBlanks(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == ' ') {
      out += "%20";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool HasControlBytes(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::optional<HttpAddress> ParseHttpAddress(std::string_view url) {
  if (HasControlBytes(url)) return std::nullopt;
  HttpAddress address;
  if (StartsWithNoCase(url, kSecureScheme)) {
    address.secure = true;
    address.port = 443;
  } else if (!StartsWithNoCase(url, kScheme)) {
    return std::nullopt;
  }
  std::string_view rest = url.substr(SchemeOf(address).size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = rest.substr(slash);
  if (const size_t hash = path.find('#'); hash != std::string_view::npos) {
    path = path.substr(0, hash);
  }

  if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    std::string_view digits = authority.substr(colon + 1);
    // At most five digits keeps the int from overflowing; 99999 is the largest value that can
    // reach the range check below.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    address.port = port;
    authority = authority.substr(0, colon);
  }
  // A ':' left in the host could not be written back as the same address.
  if (authority.empty() || authority.find_first_of(" :") != std::string_view::npos) return std::nullopt;
  address.host = std::string(authority);
  address.path = EncodeBlanks(path);
  return address;
}

int DefaultPortOf(const HttpAddress& address) { return address.secure ? 443 : 80; }

std::string HostHeaderOf(const HttpAddress& address) {
  // An https address on 443 gives "host", but on port 80 it gives "host:80", since the default
  // depends on the scheme.
  if (address.port == DefaultPortOf(address)) return address.host;
  return address.host + ":" + std::to_string(address.port);
}

std::string AbsoluteAddressOf(const HttpAddress& address) {
  return std::string(SchemeOf(address)) + HostHeaderOf(address) + address.path;
}

std::optional<HttpAddress> ResolveLocation(const HttpAddress& base, std::string_view location) {
  if (location.empty() || HasControlBytes(location)) return std::nullopt;
  if (location.find("://") != std::string_view::npos) return ParseHttpAddress(location);
  if (location.substr(0, 2) == "//") {
    return ParseHttpAddress(std::string(SchemeOf(base)) + std::string(location.substr(2)));
  }
  std::string path;
  if (location.front() == '/') {
    path = std::string(location);
  } else {
    std::string_view basePath = base.path;
    // The query goes first, because a "/" inside it would be taken for the end of the directory:
    // base "/a/b.html?x=/c" with "d.jpg" gives "/a/d.jpg".
    if (const size_t query = basePath.find('?'); query != std::string_view::npos) {
      basePath = basePath.substr(0, query);
    }
    path = std::string(basePath.substr(0, basePath.rfind('/') + 1)) + std::string(location);
  }
  // Parsing again drops a fragment and encodes blanks in the new path. HostHeaderOf carries over a
  // port that is not the default.
  return ParseHttpAddress(std::string(SchemeOf(base)) + HostHeaderOf(base) + path);
}

std::string DefaultReferer(std::string_view url) {
  const size_t slash = url.rfind('/');
  if (slash == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, slash));
}

}  // namespace pictavo

namespace pictavo {

std::optional<HttpAddress> ParseProxyEndpoint(std::string_view proxy) {
  std::string text(proxy);
  if (text.find("://") == std::string::npos) text = "http://" + text;
  if (text.find('/', 7) == std::string::npos) text += '/';
  std::optional<HttpAddress> endpoint = ParseHttpAddress(text);
  if (endpoint && endpoint->secure) return std::nullopt;
  return endpoint;
}

}  // namespace pictavo
