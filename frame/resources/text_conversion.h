#pragma once
// GBK text inside the frame, UTF-16 at the Windows boundary. The code page is named
// explicitly so that a system whose ANSI code page is not 936 still shows the right text.
#include <string>
#include <string_view>

namespace pictavo {

inline constexpr unsigned kGbkCodePage = 936;

std::wstring AnsiToWide(std::string_view gbk);
std::string WideToAnsi(std::wstring_view wide);

}  // namespace pictavo
