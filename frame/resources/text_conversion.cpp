/*
 * Converts between GBK and UTF-16 with two system calls per direction: the first measures, the
 * second fills a string of exactly that length. Empty input and a failed measurement both give an
 * empty string.
 */
#include "frame/resources/text_conversion.h"

#include <windows.h>

namespace pictavo {

std::wstring AnsiToWide(std::string_view gbk) {
  if (gbk.empty()) return {};
  const int length = MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
  if (length <= 0) return {};
  // The source length was passed explicitly, so the count includes no terminator.
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), static_cast<int>(gbk.size()), wide.data(), length);
  return wide;
}

std::string WideToAnsi(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length =
      WideCharToMultiByte(kGbkCodePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string gbk(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(kGbkCodePage, 0, wide.data(), static_cast<int>(wide.size()), gbk.data(), length, nullptr,
                      nullptr);
  return gbk;
}

}  // namespace pictavo
