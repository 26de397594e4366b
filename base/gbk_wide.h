#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pictavo {

// The program keeps its text in GBK; Windows is spoken to through the wide (W) functions.
// These two cross that boundary with code page 936 named explicitly, so nothing depends on
// the system's own code page. A lead byte with nothing after it becomes "?". Empty on failure.
std::wstring GbkToWide(std::string_view gbk);
std::string WideToGbk(std::wstring_view wide);
// The GBK form of `wide` only when GBK holds every character of it (no default or
// best-fit character stands in); nullopt otherwise and for empty text.
std::optional<std::string> WideToGbkExactly(std::wstring_view wide);

}  // namespace pictavo
