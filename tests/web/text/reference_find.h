#pragma once

// A deliberately naive search, written straight from the rules of Find: walk the text one
// character at a time from the start position and compare the sought text at each
// character start. Tests and the fuzzer compare the real search against it.

#include <cstddef>
#include <string_view>

namespace pictavo::reference {

inline std::size_t CharLength(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
}

inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares character by character of `sought`, so only letters that stand as characters of
// their own fold when case is ignored.
inline bool MatchesAt(std::string_view text, std::size_t at, std::string_view sought, bool ignoreCase) {
  if (text.size() - at < sought.size()) return false;
  for (std::size_t j = 0; j < sought.size();) {
    const std::size_t length = CharLength(sought, j);
    for (std::size_t k = j; k < j + length; ++k) {
      const bool fold = ignoreCase && length == 1;
      const char a = fold ? Lower(text[at + k]) : text[at + k];
      const char b = fold ? Lower(sought[k]) : sought[k];
      if (a != b) return false;
    }
    j += length;
  }
  return true;
}

inline long long Find(std::string_view text, std::string_view sought, long long start, bool ignoreCase) {
  if (start < 1) start = 1;
  if (start > static_cast<long long>(text.size())) return -1;
  if (sought.empty()) return 1;
  for (std::size_t i = static_cast<std::size_t>(start - 1); i < text.size(); i += CharLength(text, i)) {
    if (MatchesAt(text, i, sought, ignoreCase)) return static_cast<long long>(i) + 1;
  }
  return -1;
}

inline long long FindLast(std::string_view text, std::string_view sought, bool ignoreCase) {
  if (text.empty()) return -1;
  if (sought.empty()) return 1;
  long long last = -1;
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
    if (MatchesAt(text, i, sought, ignoreCase)) last = static_cast<long long>(i) + 1;
  }
  return last;
}

}  // namespace pictavo::reference
