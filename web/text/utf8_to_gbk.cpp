#include "web/text/utf8_to_gbk.h"

#include <windows.h>

#include "base/code_page.h"

namespace pictavo {

Bytes Utf8ToGbk(const Bytes& utf8) {
  // Malformed UTF-8 decodes to U+FFFD rather than failing the whole page.
  return WideToCodePage(kGbkCodePage, WC_COMPOSITECHECK, CodePageToWide(CP_UTF8, 0, utf8));
}

}  // namespace pictavo
