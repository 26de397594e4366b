/*
 * Sizes a buffer from the opened file's length, then fills it with a single ReadFile.
 */
#include "base/whole_file.h"

#include <windows.h>

#include "base/kernel_handle.h"

namespace pictavo {

std::optional<Bytes> ReadWholeFile(const std::wstring& path, std::int64_t largest) {
  // Sharing reads alone shuts out writers, so the size taken next still holds at the read; a file
  // already open for writing gives nullopt.
  const KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > largest) {
    return std::nullopt;
  }
  Bytes bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace pictavo
