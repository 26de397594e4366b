/*
 * Answers questions about a picture's file and its volume through Windows calls, converting each
 * UTF-8 path to its long wide form first. The two room checks ask about the file's folder, so the
 * file itself need not exist yet. When the free space cannot be read, neither check reports a lack
 * of room.
 */
#include "app/download/disk_files.h"

#include <windows.h>

#include <algorithm>

#include "base/long_path.h"
#include "base/utf8_wide.h"
#include "web/transfer/engine/download_task.h"

namespace pictavo {
namespace {

// Below this the transfer service refuses any file; a failure then is the disk's.
constexpr ULONGLONG kNoRoomBelowBytes = 17ull << 20;

}  // namespace

std::optional<int64_t> FileSize(const std::string& utf8Path) {
  const std::wstring path = Utf8ToWide(utf8Path);
  if (path.empty()) return std::nullopt;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(LongPathForm(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  // Windows gives the size in two 32-bit halves: high 1 and low 5 make 4294967301.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool IsPartFileName(const std::string& path) {
  const size_t dot = path.rfind(".part");
  // A separator after the last ".part" means it belongs to a folder, as in "x.part1\a.jpg".
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return false;
  // No digits at all pass too, so "a.part" and "a.part3" are part files and "a.part3x" is not.
  return std::all_of(path.begin() + static_cast<std::ptrdiff_t>(dot + 5), path.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool VolumeNearlyFull(const std::string& utf8Path) {
  std::wstring folder = Utf8ToWide(utf8Path);
  const size_t slash = folder.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return false;
  // Keeps the trailing separator, which GetDiskFreeSpaceExW requires for a network share.
  folder.resize(slash + 1);
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(LongPathForm(folder).c_str(), &available, nullptr, nullptr)) return false;
  return available.QuadPart < kNoRoomBelowBytes;
}

bool RoomForFile(const std::string& utf8Path, int64_t size) {
  std::wstring folder = Utf8ToWide(utf8Path);
  const size_t slash = folder.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return true;
  folder.resize(slash + 1);
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(LongPathForm(folder).c_str(), &available, nullptr, nullptr)) return true;
  // An exact fit passes: with, say, 1000 bytes available and 300 to keep, 700 fits and 701 does
  // not.
  return size <= static_cast<int64_t>(available.QuadPart) - kKeptFreeDiskBytes;
}

void RemoveFile(const std::string& utf8Path) {
  const std::wstring path = Utf8ToWide(utf8Path);
  // The result is dropped, so a caller that must know whether the file went has to look again.
  if (!path.empty()) DeleteFileW(LongPathForm(path).c_str());
}

}  // namespace pictavo
