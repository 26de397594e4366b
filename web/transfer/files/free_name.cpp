#include "web/transfer/files/free_name.h"

namespace pictavo {
namespace {

// UTF-8 never uses an ASCII byte inside a longer character, so the last separator byte
// is the last separator. (A walk that pairs bytes from 0x81 up, right for GBK, would
// swallow a separator after many UTF-8 characters.)
size_t FileNameStart(std::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace

std::string NumberedName(std::string_view path, int number) {
  const size_t nameStart = FileNameStart(path);
  size_t dot = path.find('.', nameStart);
  if (dot == std::string_view::npos) dot = path.size();
  std::string result(path.substr(0, dot));
  result += "(" + std::to_string(number) + ")";
  result += path.substr(dot);
  return result;
}

std::optional<std::string> FindFreeName(std::string_view path, const std::function<bool(const std::string&)>& exists) {
  for (int number = 1; number <= kMaxFreeNameNumber; ++number) {
    std::string candidate = NumberedName(path, number);
    if (!exists(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace pictavo
