/*
 * Converts text between UTF-8 and UTF-16 by handing shared code-page helpers each direction's own
 * strict flag.
 */
#include "base/utf8_wide.h"

#include <windows.h>

#include "base/code_page.h"

namespace pictavo {

std::wstring Utf8ToWide(std::string_view utf8) { return CodePageToWide(CP_UTF8, MB_ERR_INVALID_CHARS, utf8); }

std::string WideToUtf8(std::wstring_view wide) { return WideToCodePage(CP_UTF8, WC_ERR_INVALID_CHARS, wide); }

}  // namespace pictavo
