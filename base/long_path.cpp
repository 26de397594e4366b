#include "base/long_path.h"

namespace pictavo {
namespace {

bool IsLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

std::wstring WithBackslashes(std::wstring_view path) {
  std::wstring out(path);
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  // "." and ".." are not resolved in the long form; the program's paths hold none, and a
  // path that does is left to the plain form, which resolves them.
  return out;
}

bool HasDotSegment(const std::wstring& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring_view part(path.data() + start, end - start);
    if (part == L"." || part == L"..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::wstring LongPathForm(std::wstring_view path) {
  if (path.substr(0, 4) == L"\\\\?\\") return std::wstring(path);
  std::wstring clean = WithBackslashes(path);
  if (HasDotSegment(clean)) return std::wstring(path);
  if (clean.size() >= 3 && IsLetter(clean[0]) && clean[1] == L':' && clean[2] == L'\\') {
    return L"\\\\?\\" + clean;
  }
  if (clean.size() > 2 && clean[0] == L'\\' && clean[1] == L'\\' && clean[2] != L'.' && clean[2] != L'?') {
    return L"\\\\?\\UNC\\" + clean.substr(2);
  }
  return std::wstring(path);
}

}  // namespace pictavo
