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

// Deletes the folder and everything in it, at any depth; a link inside is removed, not
// followed. Only an absolute path is taken: a relative one would name a place that
// depends on the working folder. False when something could not be removed.
bool RemoveTree(const std::wstring& path);

}  // namespace pictavo::testing
