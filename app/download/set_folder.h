#pragma once
// Making a saved set's folder beside the program.

#include <optional>
#include <string>

namespace pictavo {

// Makes (or finds) the set's folder in `programDirectory`, named `gbkName` as far as the
// paths and the file system allow; nothing when no such folder can be made.
std::optional<std::wstring> MakeSetFolder(const std::wstring& programDirectory, const std::string& gbkName);

// Makes a set's folder again where it was (a set taken on later, its folder deleted
// meanwhile); false when it is not there and cannot be made.
bool RemakeSetFolder(const std::wstring& folder);

}  // namespace pictavo
