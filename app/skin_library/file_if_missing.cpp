/*
 * Creates a new file and writes it in pieces, deleting it again when a write or the close fails.
 */
#include "app/skin_library/file_if_missing.h"

#include <windows.h>

#include <algorithm>

#include "base/kernel_handle.h"

namespace pictavo {
namespace {

bool WriteAll(HANDLE file, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    // Pieces of at most 1 MiB keep the size within a DWORD.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    // A successful write of zero bytes would otherwise repeat this loop forever.
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes = bytes.subspan(written);
  }
  return true;
}

}  // namespace

bool WriteFileIfMissing(const std::wstring& path, std::span<const unsigned char> bytes) {
  KernelHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const bool written = WriteAll(file.get(), bytes);
  // A write is only good once the close has succeeded too.
  if (file.Close() && written) return true;
  // Reached only after CREATE_NEW made the file, so an earlier file is not deleted. The test above
  // calls Close first, even after a failed write, because the handle shares no delete access.
  DeleteFileW(path.c_str());
  return false;
}

}  // namespace pictavo
