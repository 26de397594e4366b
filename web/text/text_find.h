#pragma once

#include <cstddef>
#include <string_view>

namespace pictavo {

// Positions in text are byte positions counted from 1.
using TextPos = std::ptrdiff_t;
inline constexpr TextPos kNotFound = -1;

// Position of the first occurrence of `sought` at or after `start` (a start below 1 counts
// as 1), or kNotFound. The scan steps from `start` one character at a time, so a match
// never begins on the second byte of a double-byte character. With `ignoreCase`, ASCII
// letters match regardless of case. An empty `sought` is found at 1 whenever the searched
// part of the text is not empty.
TextPos Find(std::string_view text, std::string_view sought, TextPos start = 1, bool ignoreCase = false);

// Position of the last occurrence, by the same rules, scanning from the start of the text.
TextPos FindLast(std::string_view text, std::string_view sought, bool ignoreCase = false);

}  // namespace pictavo
