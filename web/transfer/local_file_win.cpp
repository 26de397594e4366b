/*
 * Does the file work on Windows: paths are converted from UTF-8 to wide strings, and an empty
 * conversion counts as failure. NewFile holds the handle as an integer, and WriteAt and Close
 * share it under one mutex.
 */
#include <windows.h>

#include <algorithm>

#include "base/utf8_wide.h"
#include "web/transfer/local_file.h"

namespace pictavo {
namespace {

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

bool LocalFileExists(const std::string& path) {
  const std::wstring wide = Utf8ToWide(path);
  return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveLocalFile(const std::string& path) {
  const std::wstring wide = Utf8ToWide(path);
  return !wide.empty() && DeleteFileW(wide.c_str()) != 0;
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  const std::wstring source = Utf8ToWide(from);
  const std::wstring target = Utf8ToWide(to);
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
  return !source.empty() && !target.empty() && MoveFileExW(source.c_str(), target.c_str(), 0) != 0;
}

std::unique_ptr<NewFile> NewFile::Create(const std::string& path) {
  const std::wstring wide = Utf8ToWide(path);
  if (wide.empty()) return nullptr;
  // CREATE_NEW fails when the name exists, and the share mode 0 keeps others from opening the file
  // while this handle is open.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<NewFile>(new NewFile(reinterpret_cast<intptr_t>(file)));
}

NewFile::~NewFile() { Close(); }

bool NewFile::WriteAt(int64_t offset, const char* data, size_t size) {
  // Held for the whole write, so Close cannot take the handle away between two pieces.
  std::lock_guard lock(mutex_);
  if (handle_ == kInvalid) return false;
  while (size > 0) {
    OVERLAPPED at{};
    // The 64-bit offset travels in two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    // WriteFile takes a 32-bit count, so larger sizes go in pieces of at most 1 GiB.
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle_), data, piece, &written, &at) || written == 0) return false;
    data += written;
    size -= written;
    offset += written;
  }
  return true;
}

bool NewFile::Close() {
  std::lock_guard lock(mutex_);
  if (handle_ == kInvalid) return true;
  const bool ok = CloseHandle(AsHandle(handle_)) != 0;
  handle_ = kInvalid;
  return ok;
}

}  // namespace pictavo
