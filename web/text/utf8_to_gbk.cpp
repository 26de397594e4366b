#include "web/text/utf8_to_gbk.h"

#include <windows.h>

#include <climits>
#include <string>

namespace pictavo {

Bytes Utf8ToGbk(const Bytes& utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int length = static_cast<int>(utf8.size());
  const int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (wideLength <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wideLength) != wideLength) return {};

  constexpr UINT kGbkCodePage = 936;
  const int needed =
      WideCharToMultiByte(kGbkCodePage, WC_COMPOSITECHECK, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  Bytes gbk(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(kGbkCodePage, WC_COMPOSITECHECK, wide.data(), wideLength, gbk.data(), needed, nullptr,
                          nullptr) != needed) {
    return {};
  }
  return gbk;
}

}  // namespace pictavo
