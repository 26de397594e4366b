#include "base/gbk_wide.h"

#include <windows.h>

#include <climits>

namespace pictavo {
namespace {

constexpr UINT kGbkCodePage = 936;

}  // namespace

std::wstring GbkToWide(std::string_view gbk) {
  if (gbk.empty() || gbk.size() > INT_MAX) return {};
  const int length = static_cast<int>(gbk.size());
  const int needed = MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), length, wide.data(), needed) != needed) return {};
  return wide;
}

std::string WideToGbk(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int length = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(kGbkCodePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string gbk(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(kGbkCodePage, 0, wide.data(), length, gbk.data(), needed, nullptr, nullptr) != needed) {
    return {};
  }
  return gbk;
}

std::optional<std::string> WideToGbkExactly(std::wstring_view wide) {
  std::string gbk = WideToGbk(wide);
  // A round trip is the one check that catches both the default character and best fit.
  if (gbk.empty() || GbkToWide(gbk) != wide) return std::nullopt;
  return gbk;
}

}  // namespace pictavo
