#include "app/skin_library/file_if_missing.h"

#include <windows.h>

#include <algorithm>

namespace pictavo {
namespace {

class CreatedFile {
 public:
  explicit CreatedFile(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  CreatedFile(const CreatedFile&) = delete;
  CreatedFile& operator=(const CreatedFile&) = delete;
  ~CreatedFile() { Close(); }

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool Close() {
    if (!IsOpen()) return true;
    const bool closed = CloseHandle(handle_) != FALSE;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

bool WriteAll(HANDLE file, std::span<const unsigned char> bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes = bytes.subspan(written);
  }
  return true;
}

}  // namespace

bool WriteFileIfMissing(const std::wstring& path, std::span<const unsigned char> bytes) {
  CreatedFile file(path);
  if (!file.IsOpen()) return false;
  const bool written = WriteAll(file.get(), bytes);
  if (file.Close() && written) return true;
  DeleteFileW(path.c_str());
  return false;
}

}  // namespace pictavo
