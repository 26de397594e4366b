/*
 * Basic cutting, trimming, splitting and lower-casing for GBK text. Functions that inspect
 * characters step by CharLengthAt from a character start, so the second byte of a double-byte
 * character is never taken for a space or letter. Left, Right and Middle count plain bytes and may
 * cut a character in two.
 */
#include "web/text/text_primitives.h"

#include "web/text/gbk_stepping.h"

namespace pictavo {
namespace {

// Length of the space character at `index` (a character start), or 0 when it is none.
std::size_t SpaceLengthAt(std::string_view text, std::size_t index) {
  if (text[index] == ' ') return 1;
  if (text[index] == '\xA1' && index + 1 < text.size() && text[index + 1] == '\xA1') return 2;
  return 0;
}

}  // namespace

std::string Left(std::string_view text, TextPos n) {
  if (n <= 0) return {};
  return std::string(text.substr(0, static_cast<std::size_t>(n)));
}

std::string Right(std::string_view text, TextPos n) {
  if (n <= 0) return {};
  const auto count = static_cast<std::size_t>(n);
  // Comparing first keeps the unsigned subtraction from wrapping when more bytes are asked for
  // than exist.
  return std::string(count >= text.size() ? text : text.substr(text.size() - count));
}

std::string Middle(std::string_view text, TextPos start, TextPos n) {
  // The range check also keeps substr from throwing, since start - 1 is then a valid index; substr
  // itself shortens an n that is too long.
  if (start < 1 || start > static_cast<TextPos>(text.size()) || n <= 0) return {};
  return std::string(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n)));
}

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t space = SpaceLengthAt(text, begin);
    if (space == 0) break;
    begin += space;
  }
  // A trailing 0xA1 0xA1 may be the end of one character and the start of another, so the
  // end is found walking forward.
  std::size_t end = begin;
  // `end` moves past each character that is not a space, so inner spaces stay. For B0 A1 A1 the
  // walk sees B0 A1 and a lone A1, and keeps all three bytes; stripping from the back would split
  // the first character.
  for (std::size_t i = begin; i < text.size();) {
    const std::size_t length = CharLengthAt(text, i);
    if (SpaceLengthAt(text, i) == 0) end = i + length;
    i += length;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string RemoveSpaces(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharLengthAt(text, i);
    if (SpaceLengthAt(text, i) == 0) kept.append(text.substr(i, length));
    i += length;
  }
  return kept;
}

std::vector<std::string_view> SplitViews(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  if (text.empty()) return pieces;
  // An empty separator is always found at 1, so pieceStart would stay at 0 and the loop would
  // never end.
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  std::size_t pieceStart = 0;
  for (;;) {
    // pieceStart is 0-based and Find is 1-based. For "a;b;" the pieces are "a" and "b"; pieceStart
    // then equals the size, Find reports nothing, and no empty last piece is added.
    const TextPos found = Find(text, separator, static_cast<TextPos>(pieceStart) + 1);
    if (found == kNotFound) break;
    const auto at = static_cast<std::size_t>(found - 1);
    pieces.push_back(text.substr(pieceStart, at - pieceStart));
    pieceStart = at + separator.size();
  }
  if (pieceStart < text.size()) pieces.push_back(text.substr(pieceStart));
  return pieces;
}

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  const std::vector<std::string_view> views = SplitViews(text, separator);
  return std::vector<std::string>(views.begin(), views.end());
}

std::string LowerCase(std::string_view text) {
  std::string lowered(text);
  for (std::size_t i = 0; i < lowered.size();) {
    const std::size_t length = CharLengthAt(lowered, i);
    // The second byte of a double-byte character can have the value of an ASCII letter, so only
    // single-byte characters are changed.
    if (length == 1) lowered[i] = static_cast<char>(AsciiLower(static_cast<unsigned char>(lowered[i])));
    i += length;
  }
  return lowered;
}

// Without a zero byte, find gives npos and substr returns everything.
std::string TextOfBytes(const Bytes& bytes) { return bytes.substr(0, bytes.find('\0')); }

}  // namespace pictavo
