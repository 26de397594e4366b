#pragma once
// A run of decimal digits, as HTTP writes a status, a length, a range or a date's numbers.

#include <cstddef>
#include <optional>
#include <string_view>

namespace pictavo {

// The value of `text` when it is `least` to `most` of '0'-'9' and nothing else; no sign,
// no blank. `most` is the caller's bound that keeps the value inside `Integer`.
template <typename Integer>
constexpr std::optional<Integer> DecimalDigitsValue(std::string_view text, size_t least, size_t most) {
  if (text.size() < least || text.size() > most) return std::nullopt;
  Integer value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace pictavo
