#include "web/transfer/http/address_normal_form.h"

#include <optional>

#include "base/hex_digit.h"
#include "web/transfer/http/http_address.h"

namespace pictavo {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// A "%" that starts no "%XX" is taken as the character itself, "%25": left bare, what
// follows it could come to read as one ("%%34%31" would become "%41", then "A").
std::string NormalPercentEncoding(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const int high = path[i] == '%' && i + 2 < path.size() ? HexDigitValue(path[i + 1]) : -1;
    const int low = high >= 0 ? HexDigitValue(path[i + 2]) : -1;
    if (low < 0) {
      if (path[i] == '%') {
        out += "%25";
      } else {
        out += path[i];
      }
      continue;
    }
    const auto byte = static_cast<unsigned char>(high * 16 + low);
    if (Unreserved(byte)) {
      out += static_cast<char>(byte);
    } else {
      out += '%';
      out += kHex[high];
      out += kHex[low];
    }
    i += 2;
  }
  return out;
}

}  // namespace

std::string NormalAddress(std::string_view url) {
  std::optional<HttpAddress> address = ParseHttpAddress(url);
  if (!address) {
    // "http://host" and "http://host?q" have an empty path, which the parser wants as "/".
    std::string text(url);
    if (const size_t scheme = text.find("://"); scheme != std::string::npos) {
      const size_t after = text.find_first_of("/?#", scheme + 3);
      if (after == std::string::npos) {
        text += '/';
      } else if (text[after] != '/') {
        text.insert(after, 1, '/');
      }
    }
    address = ParseHttpAddress(text);
  }
  if (!address) return std::string(url);
  for (char& c : address->host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  address->path = NormalPercentEncoding(address->path);
  return AbsoluteAddressOf(*address);
}

}  // namespace pictavo
