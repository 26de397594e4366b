#pragma once
// The program's record of the pictures it saved, kept in one file beside the settings:
// read once when the program starts, opened for appending when the first download needs
// it, then only appended to, one line at a time (see archive_lines.h). A file that cannot
// be read, written or is no archive of ours leaves the program working without the
// record (what could be read still counts); Keeping() then says so.
//
// Threads: any. Lookups and appends take the archive's own lock; an append is one write
// of a whole line to the end of the file.

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/download/archive_lines.h"
#include "base/kernel_handle.h"

namespace pictavo {

inline constexpr wchar_t kDownloadArchiveFileName[] = L"pictavo_archive.txt";

class DownloadArchive {
 public:
  // The archive in `directory` (the settings' directory).
  explicit DownloadArchive(const std::wstring& directory);
  DownloadArchive(const DownloadArchive&) = delete;
  DownloadArchive& operator=(const DownloadArchive&) = delete;

  // Opens the file for appending unless it is open; false when the record cannot be
  // kept: the file could not be read, is no archive of ours, cannot be written, or an
  // append failed.
  bool Prepare();
  bool Keeping() const;

  std::optional<ArchiveEntry> Saved(const std::string& address) const;
  std::optional<ArchiveEntry> Partial(const std::string& address) const;

  // path is UTF-8. False when the line could not be added.
  bool RecordSaved(const std::string& address, const std::string& path, int64_t size);
  bool RecordPartial(const std::string& address, const std::string& path, int64_t size);

 private:
  bool PrepareLocked();
  bool Append(const std::string& line);  // mutex_ held

  mutable std::mutex mutex_;
  std::wstring path_;
  KernelHandle file_;  // open for appending once prepared
  bool keeping_ = false;  // readable and ours, and no open or append has failed
  ArchiveContents contents_;
};

}  // namespace pictavo
