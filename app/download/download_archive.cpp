#include "app/download/download_archive.h"

#include <limits>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "app/download/archive_lines.h"
#include "app/download/archive_paths.h"
#include "app/download/archive_reader.h"
#include "base/long_path.h"
#include "base/utf8_wide.h"
#include "web/transfer/http/address_normal_form.h"

namespace pictavo {
namespace {

// Read and written in pieces of this size.
constexpr DWORD kPieceBytes = 1 << 20;

// A start rewrites the record when it holds more lines than this for its entries: it
// grows by about three lines a picture, so a rewrite comes once the lines since the last
// one outnumber the pictures (and never for a small record).
bool WantsCompacting(int64_t lines, size_t entries) { return lines > 2 * static_cast<int64_t>(entries) + 1000; }

std::wstring RecordPath(const std::wstring& directory) {
  if (directory.empty()) return {};
  // One separator: the long form takes the path as it stands, and a doubled one names nothing.
  const bool separated = directory.back() == L'\\' || directory.back() == L'/';
  return LongPathForm(directory + (separated ? L"" : L"\\") + kDownloadArchiveFileName);
}

ArchiveProblem ProblemOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return ArchiveProblem::kReadOnly;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ArchiveProblem::kDiskFull;
    default:
      return ArchiveProblem::kWriteFailed;
  }
}

std::optional<int64_t> SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool IsReadOnly(const std::wstring& path) {
  // Windows refuses to write a read-only file; Wine run by root would not, so ask first.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

struct ReadRecord {
  bool present = false;
  bool readable = true;
  int64_t bytes = 0;
  ArchiveContents contents;
};

// The record at `path`, read piece by piece; a missing file reads as not present.
ReadRecord Read(const std::wstring& path, const std::string& base, const std::atomic<bool>& stop) {
  ReadRecord read;
  const KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    // Wine says "path not found" for a missing file named in the long form.
    read.present = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    read.readable = !read.present;
    return read;
  }
  read.present = true;
  ArchiveReader reader(base);
  std::string piece(kPieceBytes, '\0');
  while (!stop && reader.Ours()) {
    DWORD got = 0;
    if (!ReadFile(file.get(), piece.data(), kPieceBytes, &got, nullptr)) {
      read.readable = false;  // what came before still counts
      break;
    }
    if (got == 0) break;
    read.bytes += got;
    reader.Add(std::string_view(piece.data(), got));
  }
  read.contents = reader.Finish();
  return read;
}

// The entries, compactly, into a new file at `path`; 0 or the error that stopped it.
DWORD WriteNewRecord(const std::wstring& path, const ArchiveEntries& entries, const std::atomic<bool>& stop) {
  KernelHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError();
  DWORD error = 0;
  const bool written = entries.WriteCompact([&](std::string_view text) {
    while (!text.empty()) {
      if (stop) {
        error = ERROR_OPERATION_ABORTED;
        return false;
      }
      DWORD wrote = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(text.size(), kPieceBytes));
      if (!WriteFile(file.get(), text.data(), want, &wrote, nullptr) || wrote != want) {
        error = GetLastError();
        return false;
      }
      text.remove_prefix(wrote);
    }
    return true;
  });
  // On the disk before it can take the old one's place.
  if (written && !FlushFileBuffers(file.get())) error = GetLastError();
  if (!file.Close() && error == 0) error = GetLastError();
  if (!written && error == 0) error = ERROR_WRITE_FAULT;
  if (error != 0) DeleteFileW(path.c_str());
  return error;
}

// The file a part named "….part" or "….partN" was to become.
std::string TargetOfPart(const std::string& part) {
  const size_t dot = part.rfind(".part");
  if (dot == std::string::npos || dot == 0) return {};
  for (size_t i = dot + 5; i < part.size(); ++i) {
    if (part[i] < '0' || part[i] > '9') return {};
  }
  return part.substr(0, dot);
}

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

DownloadArchive::DownloadArchive(const std::wstring& directory, const std::wstring& formerDirectory)
    : directory_(directory),
      base_(WideToUtf8(directory)),
      path_(RecordPath(directory)),
      formerPath_(RecordPath(formerDirectory)) {
  try {
    loader_ = std::thread([this] { Load(); });
  } catch (const std::system_error&) {
    Load();  // no thread to be had: read it here, late rather than never
  }
}

DownloadArchive::~DownloadArchive() {
  stop_ = true;
  if (loader_.joinable()) loader_.join();
}

ArchiveEntry DownloadArchive::Absolute(const ArchiveEntry& entry) const {
  ArchiveEntry absolute = entry;
  absolute.path = PathFromRecord(base_, entry.path);
  if (!entry.target.empty()) absolute.target = PathFromRecord(base_, entry.target);
  return absolute;
}

void DownloadArchive::Load() {
  if (path_.empty() || (base_.empty() && !directory_.empty())) {
    FinishLoad(ArchiveContents(), ArchiveProblem::kWriteFailed, ArchiveLoadFacts(), {});
    return;
  }
  ArchiveLoadFacts facts;
  ReadRecord read = Read(path_, base_, stop_);
  if (!read.present && !formerPath_.empty() && !stop_) {
    ReadRecord former = Read(formerPath_, base_, stop_);
    if (former.present && former.readable && former.contents.ours && !stop_) {
      // Only this folder's pictures: the reader made their paths relative.
      ArchiveEntries taken = std::move(former.contents.entries);
      taken.Filter([](const std::string&, ArchiveEntry& entry, bool) {
        if (!NamesFileBelow(entry.target)) entry.target.clear();
        return NamesFileBelow(entry.path);
      });
      const std::wstring fresh = path_ + L".new";
      DWORD error = WriteNewRecord(fresh, taken, stop_);
      // Never over a record that another start has made meanwhile.
      if (error == 0 && !MoveFileExW(fresh.c_str(), path_.c_str(), MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        DeleteFileW(fresh.c_str());
      }
      if (error == 0) {
        facts.tookOver = true;
        read = ReadRecord();
        read.present = true;
        read.contents.lines = static_cast<int64_t>(taken.Count()) + 1;
        read.contents.entries = std::move(taken);
      } else if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        read = Read(path_, base_, stop_);
      } else {
        // Kept for this run; the next start tries again.
        read.contents.entries = std::move(taken);
        TidyAndFinish(std::move(read.contents), ProblemOf(error), facts);
        return;
      }
    }
  }
  ArchiveProblem problem = ArchiveProblem::kNone;
  if (read.present && !read.readable) {
    problem = ArchiveProblem::kUnreadable;
  } else if (!read.contents.ours) {
    problem = ArchiveProblem::kNotOurs;
  } else if (read.present && IsReadOnly(path_)) {
    problem = ArchiveProblem::kReadOnly;
  }
  facts.lines = read.contents.lines;
  TidyAndFinish(std::move(read.contents), problem, facts, read.present ? read.bytes : -1);
}

void DownloadArchive::TidyAndFinish(ArchiveContents contents, ArchiveProblem problem, ArchiveLoadFacts facts,
                                    int64_t bytesRead) {
  // A part file gone since its line: renamed to its picture's name just before a kill
  // (the saved line never came), or removed. The first is taken as saved when that file
  // is there with the part's size and no other line names it.
  std::vector<std::pair<std::string, ArchiveEntry>> candidates;
  contents.entries.Filter([&](const std::string& address, ArchiveEntry& entry, bool saved) {
    if (saved || stop_ || !NamesFileBelow(entry.path)) return true;  // not ours to look at
    if (SizeOf(LongPathForm(Utf8ToWide(PathFromRecord(base_, entry.path))))) return true;
    std::string target = entry.target.empty() ? TargetOfPart(entry.path) : entry.target;
    if (entry.size > 0 && NamesFileBelow(target) &&
        SizeOf(LongPathForm(Utf8ToWide(PathFromRecord(base_, target)))) == entry.size) {
      candidates.emplace_back(address, ArchiveEntry{std::move(target), entry.size, {}, {}});
    }
    return false;
  });
  std::string recoveredLines;
  if (!candidates.empty()) {
    std::unordered_set<std::string> named;
    contents.entries.ForEachSaved(
        [&](const std::string&, const ArchiveEntry& entry) { named.insert(AsciiLower(entry.path)); });
    for (auto& [address, entry] : candidates) {
      if (!named.insert(AsciiLower(entry.path)).second) continue;
      recoveredLines += SavedLine(address, entry.path, entry.size);
      contents.entries.AddSaved(address, std::move(entry));
      ++facts.recovered;
    }
  }
  facts.entries = contents.entries.Count();
  if (problem == ArchiveProblem::kNone && bytesRead >= 0 && !stop_ && WantsCompacting(facts.lines, facts.entries)) {
    const std::wstring fresh = path_ + L".new";
    // A line another program added since the reading would be lost: then not this time.
    bool replaced = WriteNewRecord(fresh, contents.entries, stop_) == 0 && SizeOf(path_) == bytesRead &&
                    MoveFileExW(fresh.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (replaced) {
      facts.compacted = true;
      contents.toAppendFirst.clear();
      recoveredLines.clear();  // in the new file already
    } else {
      DeleteFileW(fresh.c_str());  // the old file stays as it was
    }
  }
  FinishLoad(std::move(contents), problem, facts, recoveredLines);
}

void DownloadArchive::FinishLoad(ArchiveContents contents, ArchiveProblem problem, ArchiveLoadFacts facts,
                                 const std::string& recoveredLines) {
  std::lock_guard lock(mutex_);
  entries_ = std::move(contents.entries);
  toAppendFirst_ = std::move(contents.toAppendFirst);
  facts_ = facts;
  if (problem != ArchiveProblem::kNone) problem_ = problem;
  loaded_ = true;
  loadedFlag_ = true;
  if (!stop_ && problem_ == ArchiveProblem::kNone) {
    if (!recoveredLines.empty()) {
      Append(recoveredLines);
    } else if (prepareWanted_) {
      PrepareLocked();
    }
  }
  loadedChanged_.notify_all();
}

bool DownloadArchive::Prepare() {
  std::lock_guard lock(mutex_);
  if (!loaded_) {
    prepareWanted_ = true;
    return problem_ == ArchiveProblem::kNone;
  }
  return PrepareLocked();
}

bool DownloadArchive::PrepareLocked() {
  if (problem_ != ArchiveProblem::kNone && !waitingForRoom_) return false;
  if (file_) return true;
  if (IsReadOnly(path_)) {
    Fail(ArchiveProblem::kReadOnly);
    return false;
  }
  // Appends only: each write lands at the end, whatever another writer added meanwhile.
  file_ = KernelHandle(CreateFileW(path_.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_) {
    Fail(ProblemOf(GetLastError()));
    return false;
  }
  // Removed since it was read (or never there): a new file starts with the header.
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file_.get(), &size) && size.QuadPart == 0) toAppendFirst_ = ArchiveHeaderLine();
  if (!toAppendFirst_.empty()) {
    const std::string first = std::move(toAppendFirst_);
    toAppendFirst_.clear();
    return Append(first, false);
  }
  return true;
}

void DownloadArchive::Fail(ArchiveProblem problem) {
  ArchiveProblem none = ArchiveProblem::kNone;
  problem_.compare_exchange_strong(none, problem);  // the first cause is the one told
  file_.Close();
}

bool DownloadArchive::Keeping() const { return problem_ == ArchiveProblem::kNone; }

ArchiveProblem DownloadArchive::KeepingProblem() const { return problem_; }

bool DownloadArchive::Loaded() const { return loadedFlag_; }

void DownloadArchive::WaitUntilLoaded() const {
  std::unique_lock lock(mutex_);
  loadedChanged_.wait(lock, [&] { return loaded_; });
}

ArchiveLoadFacts DownloadArchive::LoadFacts() const {
  std::unique_lock lock(mutex_);
  loadedChanged_.wait(lock, [&] { return loaded_; });
  return facts_;
}

std::optional<ArchiveEntry> DownloadArchive::SavedIn(const std::string& address, const std::wstring& folder) const {
  const std::string utf8Folder = WideToUtf8(folder);
  if (utf8Folder.empty()) return std::nullopt;  // no folder, or one UTF-8 cannot name
  const std::string key = FolderKey(base_, utf8Folder);
  const std::string normal = NormalAddress(address);
  std::unique_lock lock(mutex_);
  loadedChanged_.wait(lock, [&] { return loaded_; });
  const ArchiveEntry* found = entries_.SavedIn(normal, key);
  if (!found || !NamesFileBelow(found->path)) return std::nullopt;
  return Absolute(*found);
}

std::vector<ArchiveEntry> DownloadArchive::Saved(const std::string& address) const {
  const std::string normal = NormalAddress(address);
  std::unique_lock lock(mutex_);
  loadedChanged_.wait(lock, [&] { return loaded_; });
  std::vector<ArchiveEntry> files;
  for (const ArchiveEntry& file : entries_.Saved(normal)) {
    if (NamesFileBelow(file.path)) files.push_back(Absolute(file));
  }
  return files;
}

std::optional<ArchiveEntry> DownloadArchive::Partial(const std::string& address) const {
  const std::string normal = NormalAddress(address);
  std::unique_lock lock(mutex_);
  loadedChanged_.wait(lock, [&] { return loaded_; });
  const ArchiveEntry* found = entries_.Partial(normal);
  if (!found || !NamesFileBelow(found->path)) return std::nullopt;
  ArchiveEntry part = Absolute(*found);
  if (!NamesFileBelow(found->target)) part.target.clear();
  return part;
}

bool DownloadArchive::RecordSaved(const std::string& address, const std::string& path, int64_t size) {
  if (address.empty() || path.empty() || size < 0) return false;
  const std::string normal = NormalAddress(address);
  ArchiveEntry entry{PathInRecord(base_, path), size, {}, {}};
  const std::string line = SavedLine(normal, entry.path, size);
  std::unique_lock lock(mutex_);
  loadedChanged_.wait(lock, [&] { return loaded_; });
  entries_.AddSaved(normal, std::move(entry));
  return Append(line);
}

bool DownloadArchive::RecordPartial(const std::string& address, const std::string& path, int64_t size,
                                    const std::string& target, const std::string& validator) {
  if (address.empty() || path.empty()) return false;
  const std::string normal = NormalAddress(address);
  ArchiveEntry entry{PathInRecord(base_, path), size, target.empty() ? std::string() : PathInRecord(base_, target),
                     validator};
  const std::string line = PartialLine(normal, entry.path, size, entry.target, entry.validator);
  std::unique_lock lock(mutex_);
  loadedChanged_.wait(lock, [&] { return loaded_; });
  entries_.AddPartial(normal, std::move(entry));
  return Append(line);
}

bool DownloadArchive::Append(const std::string& line, bool mayWaitForRoom) {
  if (!PrepareLocked()) return false;
  // After a line that found no room: whatever part of it went in is ended first, in the same
  // write, so that it can never read as whole (a tab leaves its last field empty).
  const std::string text = waitingForRoom_ ? toAppendFirst_ + line : line;
  if (text.size() > std::numeric_limits<DWORD>::max()) {
    Fail(ArchiveProblem::kWriteFailed);
    return false;
  }
  DWORD written = 0;
  const BOOL wrote = WriteFile(file_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  if (!wrote || written != text.size()) {
    // A full or read-only disk: what is there stays as it was (a torn line at most, which
    // the next reading ignores). A short write is a full disk, and a full disk may have room
    // again later: the next line tries. Anything else adds nothing more.
    const ArchiveProblem problem = ProblemOf(wrote ? ERROR_HANDLE_DISK_FULL : GetLastError());
    if (problem == ArchiveProblem::kDiskFull && mayWaitForRoom) {
      ArchiveProblem none = ArchiveProblem::kNone;
      problem_.compare_exchange_strong(none, problem);
      waitingForRoom_ = problem_ == ArchiveProblem::kDiskFull;
      if (waitingForRoom_) toAppendFirst_ = "\t\n";
      return false;
    }
    waitingForRoom_ = false;
    Fail(problem);
    return false;
  }
  if (waitingForRoom_) {
    waitingForRoom_ = false;
    toAppendFirst_.clear();
    ArchiveProblem full = ArchiveProblem::kDiskFull;
    problem_.compare_exchange_strong(full, ArchiveProblem::kNone);
  }
  return true;
}

}  // namespace pictavo
