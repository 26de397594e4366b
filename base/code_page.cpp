/*
 * Converts text between a code page and UTF-16 with two API calls each way, the first measuring
 * and the second filling a string of that size.
 */
#include "base/code_page.h"

#include <windows.h>

#include <climits>

namespace pictavo {

std::wstring CodePageToWide(unsigned codePage, unsigned long flags, std::string_view text) {
  // The API takes int lengths and treats a length of 0 as an error.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  // With an explicit length no terminator is counted, so the result fits the string exactly.
  const int needed = MultiByteToWideChar(codePage, flags, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (MultiByteToWideChar(codePage, flags, text.data(), length, wide.data(), needed) != needed) return {};
  return wide;
}

std::string WideToCodePage(unsigned codePage, unsigned long flags, std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int length = static_cast<int>(wide.size());
  // The null last argument means that replaced characters go unreported; callers needing an exact
  // result must compare for themselves.
  const int needed = WideCharToMultiByte(codePage, flags, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string text(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(codePage, flags, wide.data(), length, text.data(), needed, nullptr, nullptr) != needed) {
    return {};
  }
  return text;
}

}  // namespace pictavo
