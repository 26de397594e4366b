#pragma once
// Writing a file that must never replace one already there.
#include <span>
#include <string>

namespace pictavo {

// Creates `path` with `bytes` only when no file exists there. The file is created
// with CREATE_NEW, so a file that appears meanwhile is not overwritten either. A
// write that fails half-way removes the file it made, so no truncated copy stays
// behind to be used (and never replaced) later. False when nothing was written.
bool WriteFileIfMissing(const std::wstring& path, std::span<const unsigned char> bytes);

}  // namespace pictavo
