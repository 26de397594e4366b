#pragma once
// The name a download takes when its target file already exists:
// "x\a.jpg" becomes "x\a(1).jpg", then "x\a(2).jpg", ... up to 99.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pictavo {

inline constexpr int kMaxFreeNameNumber = 99;

// path is UTF-8, as the task record's localPath; "/" and "\" both end a directory. The
// number goes before the first "." of the file name, or at its end when it has none.
std::string NumberedName(std::string_view path, int number);

// The first numbered name for which exists() is false; nullopt after 99 names.
std::optional<std::string> FindFreeName(std::string_view path, const std::function<bool(const std::string&)>& exists);

}  // namespace pictavo
