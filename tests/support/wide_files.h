#pragma once
// Whole files by wide path, for tests that put files in place or read what was saved,
// in folders of any name.
#include <string>

namespace pictavo::testing {

// The file's bytes; empty when it cannot be opened. Opened so that a writer, a renamer or
// a deleter elsewhere is not refused.
std::string ReadFileBytes(const std::wstring& path);

// Replaces the file with the bytes; fails the test when it cannot be created.
void WriteFileBytes(const std::wstring& path, const std::string& bytes);

}  // namespace pictavo::testing
