#pragma once

#include <string>
#include <string_view>

namespace pictavo {

// File paths may hold any character, also ones GBK lacks; where a path has to travel as
// bytes (the transfer service's task record) it travels as UTF-8. Both directions are
// strict: malformed input gives empty rather than a path with replacement characters
// that would name some other file.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

}  // namespace pictavo
