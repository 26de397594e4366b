#include "app/download/download_archive.h"

#include <limits>

#include "base/long_path.h"

namespace pictavo {
namespace {

// An archive grows by about 200 bytes a picture; a file past this is not one of ours.
constexpr LONGLONG kLargestArchive = 256ll << 20;

// The whole file; nothing when it exists but cannot be read. A missing file is empty.
std::optional<std::string> ReadWhole(const std::wstring& path) {
  const KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    // Wine says "path not found" for a missing file named in the long form.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::string();
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 || size.QuadPart > kLargestArchive) return std::nullopt;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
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

// One separator: the long form takes the path as it stands, and a doubled one names nothing.
std::wstring ArchivePath(const std::wstring& directory) {
  if (directory.empty()) return {};
  const bool separated = directory.back() == L'\\' || directory.back() == L'/';
  return LongPathForm(directory + (separated ? L"" : L"\\") + kDownloadArchiveFileName);
}

}  // namespace

DownloadArchive::DownloadArchive(const std::wstring& directory) : path_(ArchivePath(directory)) {
  if (path_.empty()) return;
  std::optional<std::string> text = ReadWhole(path_);
  if (!text) return;
  contents_ = ParseArchive(*text);
  keeping_ = contents_.ours;
}

bool DownloadArchive::Prepare() {
  std::lock_guard lock(mutex_);
  return PrepareLocked();
}

bool DownloadArchive::PrepareLocked() {
  if (!keeping_ || file_) return keeping_;
  // Windows refuses to write a read-only file; Wine run by root would not, so ask first.
  const DWORD attributes = GetFileAttributesW(path_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    keeping_ = false;
    return false;
  }
  // Appends only: each write lands at the end, whatever another writer added meanwhile.
  file_ = KernelHandle(CreateFileW(path_.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_) {
    keeping_ = false;
    return false;
  }
  // Removed since it was read (or never there): a new file starts with the header.
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file_.get(), &size) && size.QuadPart == 0) contents_.toAppendFirst = ArchiveHeaderLine();
  if (!contents_.toAppendFirst.empty()) {
    const std::string first = std::move(contents_.toAppendFirst);
    contents_.toAppendFirst.clear();
    return Append(first);
  }
  return true;
}

bool DownloadArchive::Keeping() const {
  std::lock_guard lock(mutex_);
  return keeping_;
}

std::optional<ArchiveEntry> DownloadArchive::Saved(const std::string& address) const {
  std::lock_guard lock(mutex_);
  const auto found = contents_.saved.find(address);
  if (found == contents_.saved.end()) return std::nullopt;
  return found->second;
}

std::optional<ArchiveEntry> DownloadArchive::Partial(const std::string& address) const {
  std::lock_guard lock(mutex_);
  const auto found = contents_.partial.find(address);
  if (found == contents_.partial.end()) return std::nullopt;
  return found->second;
}

bool DownloadArchive::RecordSaved(const std::string& address, const std::string& path, int64_t size) {
  if (address.empty() || path.empty() || size < 0) return false;
  std::lock_guard lock(mutex_);
  contents_.partial.erase(address);
  contents_.saved[address] = ArchiveEntry{path, size};
  return Append(SavedLine(address, path, size));
}

bool DownloadArchive::RecordPartial(const std::string& address, const std::string& path, int64_t size) {
  if (address.empty() || path.empty()) return false;
  std::lock_guard lock(mutex_);
  contents_.partial[address] = ArchiveEntry{path, size};
  return Append(PartialLine(address, path, size));
}

bool DownloadArchive::Append(const std::string& line) {
  if (!PrepareLocked()) return false;
  DWORD written = 0;
  if (line.size() > std::numeric_limits<DWORD>::max() ||
      !WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
      written != line.size()) {
    // A full or read-only disk: what is there stays as it was, and nothing more is added.
    keeping_ = false;
    file_.Close();
    return false;
  }
  return true;
}

}  // namespace pictavo
