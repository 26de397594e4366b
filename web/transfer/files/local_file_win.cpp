/*
 * Does a transfer's disk work through Win32: name checks, delete, rename, free space, and a part
 * file read and written at explicit offsets. Paths are converted to long-form wide text first, and
 * one that cannot be converted makes the call report failure, or absence. PartFile owns one
 * handle; its mutex covers each whole operation, so a Close waits for a running read or write, and
 * later ones fail. Both ways of opening share the file with nobody, so callers close it before
 * they rename or remove it.
 */
#include <windows.h>

#include <algorithm>

#include "base/long_path.h"
#include "base/utf8_wide.h"
#include "web/transfer/files/local_file.h"

namespace pictavo {
namespace {

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// Reads or writes all size bytes from offset on, in as many calls as the system needs.
template <typename Byte, typename Transfer>
bool AllAt(int64_t offset, Byte* data, size_t size, Transfer transfer) {
  // A call may move fewer bytes than asked, so the loop goes on from where it stopped. A size of 0
  // succeeds without a call.
  while (size > 0) {
    OVERLAPPED at{};
    // The 64-bit offset travels as two halves: 5 GiB (0x140000000) gives Offset 0x40000000 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD done = 0;
    // The count is a DWORD, so a larger size_t must not be narrowed; pieces of 1 GiB fit. Success
    // with 0 bytes counts as failure, or the loop would never end.
    if (!transfer(&at, data, static_cast<DWORD>(std::min<size_t>(size, 1u << 30)), &done) || done == 0) return false;
    data += done;
    size -= done;
    offset += done;
  }
  return true;
}

// Empty when the path is not valid UTF-8. The long form lets a deep program folder plus a
// set's folder plus a picture's name pass 260 characters.
std::wstring WidePath(const std::string& path) {
  const std::wstring wide = Utf8ToWide(path);
  return wide.empty() ? wide : LongPathForm(wide);
}

}  // namespace

bool LocalFileExists(const std::string& path) {
  // A folder of that name counts as existing too.
  const std::wstring wide = WidePath(path);
  return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveLocalFile(const std::string& path) {
  const std::wstring wide = WidePath(path);
  return !wide.empty() && DeleteFileW(wide.c_str()) != 0;
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  const std::wstring source = WidePath(from);
  const std::wstring target = WidePath(to);
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
  return !source.empty() && !target.empty() && MoveFileExW(source.c_str(), target.c_str(), 0) != 0;
}

std::optional<int64_t> FreeDiskBytes(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  // Without a folder part there is nothing to ask about; RoomFor takes nullopt as enough room.
  if (separator == std::string::npos) return std::nullopt;
  // A folder, not a file: the call wants the trailing backslash.
  const std::wstring folder = WidePath(path.substr(0, separator + 1));
  ULARGE_INTEGER available{};
  if (folder.empty() || !GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  // Clamped, because a value above INT64_MAX would turn negative and look like a full disk.
  return available.QuadPart > static_cast<ULONGLONG>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(available.QuadPart);
}

std::unique_ptr<PartFile> PartFile::Create(const std::string& path) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return nullptr;
  // CREATE_NEW makes check and creation one step: if the name appears after PrepareFile's
  // LocalFileExists, this returns null and the next part name is tried.
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<PartFile>(new PartFile(reinterpret_cast<intptr_t>(file)));
}

std::unique_ptr<PartFile> PartFile::OpenExisting(const std::string& path) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return nullptr;
  // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a device is refused below.
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return nullptr;
  }
  return std::unique_ptr<PartFile>(new PartFile(reinterpret_cast<intptr_t>(file)));
}

PartFile::~PartFile() { Close(); }

int64_t PartFile::Length() {
  std::lock_guard lock(mutex_);
  LARGE_INTEGER size{};
  if (handle_ == kInvalid || !GetFileSizeEx(AsHandle(handle_), &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

bool PartFile::Truncate(int64_t length) {
  std::lock_guard lock(mutex_);
  if (handle_ == kInvalid || length < 0) return false;
  FILE_END_OF_FILE_INFO end{};
  // Sets the end directly, without moving the file pointer.
  end.EndOfFile.QuadPart = length;
  return SetFileInformationByHandle(AsHandle(handle_), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool PartFile::WriteAt(int64_t offset, const char* data, size_t size) {
  std::lock_guard lock(mutex_);
  return handle_ != kInvalid && AllAt(offset, data, size, [&](OVERLAPPED* at, const char* bytes, DWORD n, DWORD* done) {
           return WriteFile(AsHandle(handle_), bytes, n, done, at) != 0;
         });
}

bool PartFile::ReadAt(int64_t offset, char* data, size_t size) {
  std::lock_guard lock(mutex_);
  return handle_ != kInvalid && AllAt(offset, data, size, [&](OVERLAPPED* at, char* bytes, DWORD n, DWORD* done) {
           return ReadFile(AsHandle(handle_), bytes, n, done, at) != 0;
         });
}

bool PartFile::Close() {
  std::lock_guard lock(mutex_);
  // Closing twice is fine: the destructor calls this again after an explicit Close.
  if (handle_ == kInvalid) return true;
  const bool ok = CloseHandle(AsHandle(handle_)) != 0;
  // Cleared even when CloseHandle failed, so that the handle is never closed a second time.
  handle_ = kInvalid;
  return ok;
}

}  // namespace pictavo
