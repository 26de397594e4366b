#include "base/gbk_wide.h"

#include "base/code_page.h"

namespace pictavo {

std::wstring GbkToWide(std::string_view gbk) { return CodePageToWide(kGbkCodePage, 0, gbk); }

std::string WideToGbk(std::wstring_view wide) { return WideToCodePage(kGbkCodePage, 0, wide); }

std::optional<std::string> WideToGbkExactly(std::wstring_view wide) {
  std::string gbk = WideToGbk(wide);
  // A round trip is the one check that catches both the default character and best fit.
  if (gbk.empty() || GbkToWide(gbk) != wide) return std::nullopt;
  return gbk;
}

}  // namespace pictavo
