// Any bytes as the archive file: reading never fails, reading it in two pieces reads the
// same as reading it whole, and whatever the program appends next (after what the reading
// said to write first) reads back as written, with every record read before still there.
// The record rewritten compactly reads back as the same records. A part line reads back
// with its target and validator. Lines made from any
// fields read back as those fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/download/archive_lines.h"
#include "app/download/archive_paths.h"
#include "app/download/archive_reader.h"
#include "fuzz/require.h"
#include "web/transfer/http/address_normal_form.h"

using pictavo::ArchiveContents;
using pictavo::ArchiveEntries;
using pictavo::ArchiveEntry;
using pictavo::FolderKeyOfFile;
using pictavo::fuzz::Require;

namespace {

// Every saved entry and part of `from` is in `in`, but for the one address and folder given.
void RequireHeld(const ArchiveEntries& from, const ArchiveEntries& in, const std::string& exceptAddress,
                 const std::string& exceptFolder) {
  from.ForEachSaved([&](const std::string& address, const ArchiveEntry& entry) {
    if (address == exceptAddress && FolderKeyOfFile(entry.path) == exceptFolder) return;
    const ArchiveEntry* kept = in.SavedIn(address, FolderKeyOfFile(entry.path));
    Require(kept != nullptr && kept->path == entry.path && kept->size == entry.size);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const ArchiveContents before = pictavo::ParseArchive(text);

  pictavo::ArchiveReader pieces;
  pieces.Add(std::string_view(text).substr(0, size / 3));
  pieces.Add(std::string_view(text).substr(size / 3));
  const ArchiveContents inPieces = pieces.Finish();
  Require(inPieces.ours == before.ours && inPieces.toAppendFirst == before.toAppendFirst &&
          inPieces.entries.Count() == before.entries.Count());
  Require(!before.ours || inPieces.lines == before.lines);  // a text not ours is not read to its end

  // The input's first half and second half as an address and a path of a new line.
  const std::string address = size / 2 == 0 ? "a" : text.substr(0, size / 2);
  const std::string path = size - size / 2 == 0 ? "p" : text.substr(size / 2);
  const int64_t length = static_cast<int64_t>(size) * 977;
  if (before.ours) {
    const ArchiveContents after =
        pictavo::ParseArchive(text + before.toAppendFirst + pictavo::SavedLine(address, path, length));
    Require(after.ours && after.toAppendFirst.empty());
    const std::string normal = pictavo::NormalAddress(address);
    const ArchiveEntry* found = after.entries.SavedIn(normal, FolderKeyOfFile(path));
    Require(found != nullptr && found->path == path && found->size == length);
    RequireHeld(before.entries, after.entries, normal, FolderKeyOfFile(path));
    // A part line with a target and a validator, either of them empty.
    const std::string target = size % 2 == 0 ? std::string() : path + "t";
    const ArchiveContents parted = pictavo::ParseArchive(text + before.toAppendFirst +
                                                         pictavo::PartialLine(address, path, length, target, address));
    const ArchiveEntry* part = parted.entries.Partial(normal);
    Require(part != nullptr && part->path == path && part->size == length && part->target == target &&
            part->validator == address);

    std::string compact;
    Require(before.entries.WriteCompact([&](std::string_view piece) {
      compact += piece;
      return true;
    }));
    const ArchiveContents again = pictavo::ParseArchive(compact);
    Require(again.ours && again.toAppendFirst.empty() && again.entries.Count() == before.entries.Count());
    Require(again.lines == static_cast<int64_t>(before.entries.Count()) + 1);
    RequireHeld(before.entries, again.entries, "", "\n");
  }
  std::string unescaped;
  Require(pictavo::UnescapeArchiveField(pictavo::EscapeArchiveField(text), &unescaped) && unescaped == text);
  return 0;
}
