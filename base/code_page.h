#pragma once
// Text in a Windows code page to UTF-16 and back, in one piece or not at all: empty for
// empty input, input too long for the API, and input the flags make the API refuse.
#include <string>
#include <string_view>

namespace pictavo {

inline constexpr unsigned kGbkCodePage = 936;

// codePage and flags as MultiByteToWideChar / WideCharToMultiByte take them.
std::wstring CodePageToWide(unsigned codePage, unsigned long flags, std::string_view text);
std::string WideToCodePage(unsigned codePage, unsigned long flags, std::wstring_view wide);

}  // namespace pictavo
