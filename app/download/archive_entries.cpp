/*
 * Keeps the saved files and unfinished parts of each address in two maps, and writes them out
 * again as record lines. Lines enter through Add, which sends them to the saved or the partial
 * side, and a save removes the part of its address. The count of saved files is kept by hand, so
 * code that adds or removes one must adjust it. There is no lock here; callers must not change the
 * entries while others use them.
 */
#include "app/download/archive_entries.h"

#include <algorithm>

#include "app/download/archive_paths.h"

namespace pictavo {

void ArchiveEntries::AddSaved(const std::string& address, ArchiveEntry entry) {
  partial_.erase(address);
  entry.target.clear();
  entry.validator.clear();
  std::vector<ArchiveEntry>& files = saved_[address];
  const std::string folder = FolderKeyOfFile(entry.path);
  const auto same = std::find_if(files.begin(), files.end(),
                                 [&](const ArchiveEntry& file) { return FolderKeyOfFile(file.path) == folder; });
  // The replaced file is erased and the new one appended, not overwritten in place, so the vector
  // stays oldest first and Saved can reverse it.
  if (same != files.end()) {
    files.erase(same);
    --savedCount_;
  }
  files.push_back(std::move(entry));
  ++savedCount_;
}

void ArchiveEntries::AddPartial(const std::string& address, ArchiveEntry entry) {
  partial_[address] = std::move(entry);
}

void ArchiveEntries::Add(ArchiveLine line) {
  if (line.kind == ArchiveLine::Kind::kSaved) {
    AddSaved(line.address, std::move(line.entry));
  } else {
    AddPartial(line.address, std::move(line.entry));
  }
}

void ArchiveEntries::ErasePartial(const std::string& address) { partial_.erase(address); }

// The pointer leads into the stored vector, so a later AddSaved or Filter can leave it dangling.
const ArchiveEntry* ArchiveEntries::SavedIn(const std::string& address, std::string_view folderKey) const {
  const auto found = saved_.find(address);
  if (found == saved_.end()) return nullptr;
  for (const ArchiveEntry& file : found->second) {
    if (FolderKeyOfFile(file.path) == folderKey) return &file;
  }
  return nullptr;
}

std::vector<ArchiveEntry> ArchiveEntries::Saved(const std::string& address) const {
  const auto found = saved_.find(address);
  if (found == saved_.end()) return {};
  return std::vector<ArchiveEntry>(found->second.rbegin(), found->second.rend());
}

const ArchiveEntry* ArchiveEntries::Partial(const std::string& address) const {
  const auto found = partial_.find(address);
  return found == partial_.end() ? nullptr : &found->second;
}

void ArchiveEntries::ForEachSaved(
    const std::function<void(const std::string& address, const ArchiveEntry& entry)>& visit) const {
  for (const auto& [address, files] : saved_) {
    for (const ArchiveEntry& file : files) visit(address, file);
  }
}

void ArchiveEntries::ForEachPartial(
    const std::function<void(const std::string& address, const ArchiveEntry& entry)>& visit) const {
  for (const auto& [address, part] : partial_) visit(address, part);
}

// The callback gets each entry by reference and may change it while deciding.
void ArchiveEntries::Filter(
    const std::function<bool(const std::string& address, ArchiveEntry& entry, bool saved)>& keep) {
  for (auto at = saved_.begin(); at != saved_.end();) {
    std::vector<ArchiveEntry>& files = at->second;
    size_t kept = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      if (!keep(at->first, files[i], true)) continue;
      // Kept files close up over dropped ones: of a, b, c without b, c moves to slot 1, kept ends
      // at 2 and the saved count falls by one.
      if (i != kept) files[kept] = std::move(files[i]);
      ++kept;
    }
    savedCount_ -= files.size() - kept;
    files.resize(kept);
    at = files.empty() ? saved_.erase(at) : std::next(at);
  }
  for (auto at = partial_.begin(); at != partial_.end();) {
    at = keep(at->first, at->second, false) ? std::next(at) : partial_.erase(at);
  }
}

bool ArchiveEntries::WriteCompact(const std::function<bool(std::string_view text)>& write) const {
  // In pieces of about this size: a large record is not held twice in memory.
  constexpr size_t kPiece = 1 << 20;
  std::string text = ArchiveHeaderLine();
  bool written = true;
  const auto flush = [&](bool last) {
    // The size is tested after a whole line is added, so a piece can pass the limit by part of a
    // line but never splits one.
    if (!last && text.size() < kPiece) return;
    // After a failed write the text is still cleared, so the remaining lines do not pile up in
    // memory.
    if (written) written = write(text);
    text.clear();
  };
  ForEachSaved([&](const std::string& address, const ArchiveEntry& file) {
    text += SavedLine(address, file.path, file.size);
    flush(false);
  });
  // Parts follow the saved files because AddSaved erases the part of its address: read back
  // through Add in the other order, such a part would be lost.
  ForEachPartial([&](const std::string& address, const ArchiveEntry& part) {
    text += PartialLine(address, part.path, part.size, part.target, part.validator);
    flush(false);
  });
  flush(true);
  return written;
}

}  // namespace pictavo
