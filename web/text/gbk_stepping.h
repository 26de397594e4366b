#pragma once

#include <cstddef>
#include <string_view>

namespace pictavo {

// GBK text is walked one character at a time: a byte of 0x80 or above starts a
// double-byte character together with whatever byte follows it.
constexpr bool IsLeadByte(unsigned char byte) { return byte >= 0x80; }

// Length of the character that starts at `index` (1 or 2; 1 for a lead byte at the very end).
constexpr std::size_t CharLengthAt(std::string_view text, std::size_t index) {
  return IsLeadByte(static_cast<unsigned char>(text[index])) && index + 1 < text.size() ? 2 : 1;
}

// Whether `index` is where a character starts when `text` is walked from its beginning.
// The byte after any byte below 0x80 starts a character (that byte was either a whole
// character or the end of one), so only the run of lead bytes just before `index` matters.
constexpr bool IsCharStart(std::string_view text, std::size_t index) {
  std::size_t runStart = index;
  while (runStart > 0 && IsLeadByte(static_cast<unsigned char>(text[runStart - 1]))) --runStart;
  return (index - runStart) % 2 == 0;
}

constexpr unsigned char AsciiLower(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

}  // namespace pictavo
