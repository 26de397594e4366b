#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "web/text/text_find.h"

// The text primitives every parser of the program is written in. Text is GBK: a byte of
// 0x80 or above starts a double-byte character with the byte after it. Positions count
// from 1 (see text_find.h).
namespace pictavo {

// The first / last n bytes; the whole text when n is larger, empty when n is 0 or below.
std::string Left(std::string_view text, TextPos n);
std::string Right(std::string_view text, TextPos n);

// n bytes from position `start`, cut at the end of the text; empty when `start` is below 1
// or beyond the end, or n is 0 or below.
std::string Middle(std::string_view text, TextPos start, TextPos n);

// Spaces here are the ASCII space and the full-width space (0xA1 0xA1); tabs and line
// breaks are not.
std::string Trim(std::string_view text);
std::string RemoveSpaces(std::string_view text);

// The pieces between the occurrences of `separator` (found as Find finds it, case
// sensitive), in order. Empty text gives no piece; an empty piece at the start or between
// two separators is a piece, an empty piece after a final separator is not. An empty
// separator leaves the text whole.
std::vector<std::string> Split(std::string_view text, std::string_view separator);
// The same pieces as views into `text`.
std::vector<std::string_view> SplitViews(std::string_view text, std::string_view separator);

// ASCII letters lower-cased; double-byte characters left as they are.
std::string LowerCase(std::string_view text);

// The bytes up to, not including, the first zero byte.
std::string TextOfBytes(const Bytes& bytes);

}  // namespace pictavo
