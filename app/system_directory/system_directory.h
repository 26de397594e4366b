#pragma once
// Where the program keeps its skin library and settings file: the Windows system
// directory.
#include <string>
#include <string_view>

namespace pictavo {

// The Windows system directory as the system gives it; empty when it cannot be had.
std::wstring SystemDirectory();

// `directory` with a trailing "\" appended when it has none, then "\" and `fileName`.
// The doubled separator this gives is the program's long-standing path form; the file
// system reads it as one.
std::wstring PathInDirectory(std::wstring directory, std::wstring_view fileName);

}  // namespace pictavo
