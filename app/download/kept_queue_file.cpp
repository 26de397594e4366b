#include "app/download/kept_queue_file.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "base/kernel_handle.h"
#include "base/long_path.h"

namespace pictavo {
namespace {

std::wstring PathIn(const std::wstring& directory, const wchar_t* name) {
  if (directory.empty()) return {};
  const bool separated = directory.back() == L'\\' || directory.back() == L'/';
  return LongPathForm(directory + (separated ? L"" : L"\\") + name);
}

KeptQueueWriteResult WriteFailure(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? KeptQueueWriteResult::kNoRoom
                                                                     : KeptQueueWriteResult::kCannotWrite;
}

// The first `largest` bytes of the file; nothing when it is there but cannot be read.
// A missing file reads as empty, with `missing` raised.
std::optional<std::string> ReadFront(const std::wstring& path, long long largest, bool* missing, bool* cut) {
  *missing = false;
  *cut = false;
  // Shared for deleting too, so that a write's replace never waits on this read.
  const KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    // Wine says "path not found" for a missing file named in the long form.
    *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) return std::nullopt;
  *cut = size.QuadPart > largest;
  std::string bytes(static_cast<size_t>(std::min(size.QuadPart, largest)), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    DWORD read = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 20));
    if (!ReadFile(file.get(), bytes.data() + got, want, &read, nullptr)) return std::nullopt;
    if (read == 0) break;  // shorter than it was a moment ago
    got += read;
  }
  bytes.resize(got);
  return bytes;
}

// Makes the new file whole and on the disk; the error when it could not.
DWORD WriteWhole(const std::wstring& path, const std::string& text) {
  KernelHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError();
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
    if (!WriteFile(file.get(), text.data() + done, want, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    done += written;
  }
  // On the disk before it takes the old one's place: after a power cut the replaced name
  // must not point at blocks that never got their bytes.
  if (!FlushFileBuffers(file.get()) || !file.Close()) return GetLastError();
  return ERROR_SUCCESS;
}

}  // namespace

KeptQueueFile::KeptQueueFile(const std::wstring& directory)
    : path_(PathIn(directory, kKeptQueueFileName)), newPath_(PathIn(directory, kKeptQueueNewFileName)) {}

KeptQueue KeptQueueFile::Read() {
  std::lock_guard lock(mutex_);
  KeptQueue queue;
  if (path_.empty()) return queue;
  // A write that was cut before its new file took the old one's place; the old one holds.
  DeleteFileW(newPath_.c_str());
  bool missing = false;
  bool cut = false;
  const std::optional<std::string> text = ReadFront(path_, kLargestKeptQueueFile, &missing, &cut);
  if (!text) {
    if (!missing) {
      queue.problem = KeptQueueProblem::kUnreadable;
      queue.mayReplace = false;
    }
  } else {
    queue = DecodeKeptQueue(*text);
    // A file read only in part ends in a cut line: it was too long, not torn.
    if (cut && queue.mayReplace) queue.problem = KeptQueueProblem::kTooMany;
  }
  mayReplace_ = queue.mayReplace;
  return queue;
}

KeptQueueWrite KeptQueueFile::Write(const std::vector<KeptSet>& sets) {
  std::lock_guard lock(mutex_);
  KeptQueueWrite outcome;
  if (!mayReplace_) {
    outcome.result = KeptQueueWriteResult::kNotReplaced;
    return outcome;
  }
  if (path_.empty()) {
    outcome.result = KeptQueueWriteResult::kCannotWrite;
    return outcome;
  }
  size_t kept = 0;
  const std::string text = EncodeKeptQueue(sets, &kept);
  // Windows refuses to replace a read-only file; Wine run by root would not, so ask first.
  const DWORD attributes = GetFileAttributesW(path_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    outcome.result = KeptQueueWriteResult::kCannotWrite;
    return outcome;
  }
  DWORD error = WriteWhole(newPath_, text);
  if (error == ERROR_SUCCESS &&
      !MoveFileExW(newPath_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    DeleteFileW(newPath_.c_str());
    outcome.result = WriteFailure(error);
    return outcome;
  }
  outcome.keptSets = kept;
  return outcome;
}

}  // namespace pictavo
