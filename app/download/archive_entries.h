#pragma once
// What the record of saved pictures holds, in memory: for each address (in its normal
// form), the file it was saved as in each folder, and the part file its latest unfinished
// try left. Paths as the record keeps them (see archive_paths.h); one entry per address
// and folder, so the memory grows with the pictures, not with the lines that told of them.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/download/archive_lines.h"

namespace pictavo {

class ArchiveEntries {
 public:
  // A save replaces the one in the same folder and ends the address's part.
  void AddSaved(const std::string& address, ArchiveEntry entry);
  void AddPartial(const std::string& address, ArchiveEntry entry);
  void Add(ArchiveLine line);
  void ErasePartial(const std::string& address);

  // The file saved in the folder of this key (FolderKey); null when none.
  const ArchiveEntry* SavedIn(const std::string& address, std::string_view folderKey) const;
  // Every folder's, the newest first.
  std::vector<ArchiveEntry> Saved(const std::string& address) const;
  const ArchiveEntry* Partial(const std::string& address) const;

  size_t SavedCount() const { return savedCount_; }
  size_t PartialCount() const { return partial_.size(); }
  size_t Count() const { return savedCount_ + partial_.size(); }

  void ForEachSaved(const std::function<void(const std::string& address, const ArchiveEntry& entry)>& visit) const;
  void ForEachPartial(const std::function<void(const std::string& address, const ArchiveEntry& entry)>& visit) const;
  // Keeps the saved entries and parts for which `keep` holds.
  void Filter(const std::function<bool(const std::string& address, ArchiveEntry& entry, bool saved)>& keep);

  // The header and one line an entry, the record rewritten compactly, handed to `write`
  // piece by piece; false when a write failed (nothing more is written then).
  bool WriteCompact(const std::function<bool(std::string_view text)>& write) const;

 private:
  std::unordered_map<std::string, std::vector<ArchiveEntry>> saved_;  // oldest first
  std::unordered_map<std::string, ArchiveEntry> partial_;
  size_t savedCount_ = 0;
};

}  // namespace pictavo
