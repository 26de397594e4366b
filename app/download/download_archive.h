#pragma once
// The record of saved pictures: one file in the program's folder, beside the sets it
// describes, so that a program folder copied or moved whole keeps it and a copy elsewhere
// keeps its own. It is read in the background from the moment the archive is made; then
// only appended to, one whole line at a time (see archive_lines.h), and rewritten
// compactly (a new file, then an atomic replace) when a start finds it holding many more
// lines than pictures. When the folder holds no record yet, one an earlier version kept
// in the system directory is read once and what it says of this folder's pictures taken
// over; that file is left as it was.
//
// A file that cannot be read, is no record of ours, or cannot be written leaves the
// program working without it (what could be read still counts); KeepingProblem() says why.
// A full disk does so only until a line fits again.
//
// Threads: any. Prepare, Keeping, KeepingProblem and Loaded never wait for the reading,
// so the window's thread may call them; lookups and appends wait until it is done (they
// happen on workers). An append is one write of a whole line to the end of the file.

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/download/archive_entries.h"
#include "app/download/archive_reader.h"
#include "base/kernel_handle.h"

namespace pictavo {

inline constexpr wchar_t kDownloadArchiveFileName[] = L"pictavo_archive.txt";

// Why the record cannot be kept.
enum class ArchiveProblem {
  kNone,
  kUnreadable,   // there, but it cannot be read (or is a folder)
  kNotOurs,      // another program's file, or damaged past reading
  kReadOnly,     // the file or its folder may not be written
  kDiskFull,     // no room left for another line
  kWriteFailed,  // it could not be made or a line could not be added, for another reason
};

// What the reading found, for tests and the bench.
struct ArchiveLoadFacts {
  int64_t lines = 0;       // lines the file held when read
  size_t entries = 0;      // pictures and part files it names
  bool compacted = false;  // rewritten compactly
  bool tookOver = false;   // made from the earlier version's record
  size_t recovered = 0;    // pictures found under their final names that a line had missed
};

class DownloadArchive {
 public:
  // The record in `directory` (the program's folder: the sets' folders go here). When it
  // holds none, the record an earlier version kept in `formerDirectory` (the system
  // directory), if any, is read once and its entries below `directory` taken over.
  // Returns at once; the reading goes on in the background.
  explicit DownloadArchive(const std::wstring& directory, const std::wstring& formerDirectory = {});
  // Waits for a reading still under way, which stops at its next piece.
  ~DownloadArchive();
  DownloadArchive(const DownloadArchive&) = delete;
  DownloadArchive& operator=(const DownloadArchive&) = delete;

  // Opens the file for appending unless it is open (once the reading is done, when it is
  // still under way); false when the record is known not to be kept.
  bool Prepare();
  bool Keeping() const;
  ArchiveProblem KeepingProblem() const;
  bool Loaded() const;

  void WaitUntilLoaded() const;
  ArchiveLoadFacts LoadFacts() const;  // waits

  // Lookups give only files below the program folder (NamesFileBelow), whatever an edited
  // record names elsewhere.
  // The picture saved from this address (any spelling) in `folder`, with the path and
  // size the record gives; the file itself is not looked at. Waits.
  std::optional<ArchiveEntry> SavedIn(const std::string& address, const std::wstring& folder) const;
  // The pictures saved from this address in every folder, the newest first. Waits.
  std::vector<ArchiveEntry> Saved(const std::string& address) const;
  // The part file the address's latest unfinished try left. Waits.
  std::optional<ArchiveEntry> Partial(const std::string& address) const;

  // Paths are UTF-8 and absolute. False when the line could not be added. Wait.
  bool RecordSaved(const std::string& address, const std::string& path, int64_t size);
  // `target`: the file the part is to become, so that a part renamed to it just before a
  // kill is found saved on the next start. `validator`: its answer's (see ArchiveEntry).
  bool RecordPartial(const std::string& address, const std::string& path, int64_t size, const std::string& target = {},
                     const std::string& validator = {});

 private:
  void Load();
  // The parts looked at and the file rewritten when it wants it; then FinishLoad.
  // bytesRead: the file's size when read; -1 when there was none to read.
  void TidyAndFinish(ArchiveContents contents, ArchiveProblem problem, ArchiveLoadFacts facts, int64_t bytesRead = -1);
  // Hands the reading's result to the callers waiting for it; `recoveredLines` are
  // appended first.
  void FinishLoad(ArchiveContents contents, ArchiveProblem problem, ArchiveLoadFacts facts,
                  const std::string& recoveredLines);
  bool PrepareLocked();
  // mutex_ held. `mayWaitForRoom`: a line that finds the disk full leaves the record kept,
  // so that a later one tries again once there is room (not so for a header or the rest
  // of a torn line, which the next line could not stand behind).
  bool Append(const std::string& line, bool mayWaitForRoom = true);
  void Fail(ArchiveProblem problem);  // mutex_ held
  ArchiveEntry Absolute(const ArchiveEntry& entry) const;

  const std::wstring directory_;
  const std::string base_;         // directory_ as UTF-8, for the paths the record keeps
  const std::wstring path_;        // the record, in the long form
  const std::wstring formerPath_;  // the earlier version's, in the long form; may be empty

  mutable std::mutex mutex_;
  mutable std::condition_variable loadedChanged_;
  bool loaded_ = false;
  bool prepareWanted_ = false;  // Prepare came while the reading was under way
  std::atomic<ArchiveProblem> problem_{ArchiveProblem::kNone};
  std::atomic<bool> loadedFlag_{false};  // loaded_, for the callers that never wait
  std::atomic<bool> stop_{false};
  KernelHandle file_;  // open for appending once prepared
  ArchiveEntries entries_;
  std::string toAppendFirst_;
  bool waitingForRoom_ = false;  // a line found the disk full; problem_ is kDiskFull till one fits
  ArchiveLoadFacts facts_;
  std::thread loader_;
};

}  // namespace pictavo
