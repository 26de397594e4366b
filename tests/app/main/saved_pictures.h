#pragma once
// The pictures the program's tests serve, and the files the program saves them as.

#include <cstdint>
#include <string>

namespace pictavo::testing {

// Bytes that tell one picture from another.
std::string PictureBytes(char seed, size_t size);
// Where picture `number` of a set is saved.
std::wstring SavedFile(const std::wstring& folder, int number);
bool FileExists(const std::wstring& path);
// The file's size; -1 when it cannot be asked (also while another holds it open for itself).
int64_t SizeOf(const std::wstring& path);

}  // namespace pictavo::testing
