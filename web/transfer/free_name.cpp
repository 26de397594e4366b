/*
 * Finds a free name for a path in GBK bytes by trying numbered names in turn until the caller's
 * exists() says no.
 */
#include "web/transfer/free_name.h"

namespace pictavo {
namespace {

// A GBK trail byte may equal "\" (0x5C), so separators are found walking whole characters.
size_t FileNameStart(std::string_view path) {
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    // A lead byte takes the next byte with it, whatever that is; one at the very end of the path
    // stands alone.
    if (c >= 0x81 && c <= 0xFE && i + 1 < path.size()) {
      ++i;
    } else if (c == '/' || c == '\\') {
      start = i + 1;
    }
  }
  return start;
}

}  // namespace

std::string NumberedName(std::string_view path, int number) {
  const size_t nameStart = FileNameStart(path);
  // Starting at the file name keeps a folder's dot out: "v1.0/a.tar.gz" with 2 becomes
  // "v1.0/a(2).tar.gz". A plain search will do, as GBK trail bytes start at 0x40, above "."
  // (0x2E).
  size_t dot = path.find('.', nameStart);
  if (dot == std::string_view::npos) dot = path.size();
  std::string result(path.substr(0, dot));
  result += "(" + std::to_string(number) + ")";
  result += path.substr(dot);
  return result;
}

std::optional<std::string> FindFreeName(std::string_view path,
                                        const std::function<bool(const std::string&)>& exists) {
  for (int number = 1; number <= kMaxFreeNameNumber; ++number) {
    std::string candidate = NumberedName(path, number);
    if (!exists(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace pictavo
