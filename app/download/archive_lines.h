#pragma once
// The text of the record of saved pictures: what was saved from which address, and which
// part file an unfinished picture left. Lines are only ever appended (or the whole record
// rewritten into a new file that then replaces it), so a crash can leave at most a torn
// last line, which is ignored; the newest line about an address (in a folder) wins.
//
// UTF-8, one record a line, fields apart by tabs: "saved<TAB>address<TAB>path<TAB>size"
// and "part<TAB>address<TAB>path<TAB>size[<TAB>target[<TAB>validator]]" (size -1: a part
// not to be continued; target: the file the part was to become, empty only before a
// validator; validator: the ETag or Last-Modified of the answer the part's bytes came
// from, sent back as "If-Range" when it is continued). Bytes below 0x20, 0x7F and "%" in
// a field are written as "%XX". A path below the record's folder is written relative to
// it. A byte-order mark and CR LF line ends, which an editor may add, read as ours.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pictavo {

inline constexpr std::string_view kArchiveHeader = "pictavo download archive 1";

struct ArchiveEntry {
  std::string path;  // UTF-8
  int64_t size = -1;
  std::string target;     // a part's: the file it was to become; may be empty
  std::string validator;  // a part's: its answer's validator; may be empty
};

struct ArchiveLine {
  enum class Kind { kSaved, kPartial };
  Kind kind = Kind::kSaved;
  std::string address;
  ArchiveEntry entry;
};

// One line without its line end; nothing for a line this version does not understand.
std::optional<ArchiveLine> ParseArchiveLine(std::string_view line);

// Whole lines, with their line end; the header for a new archive.
std::string ArchiveHeaderLine();
std::string SavedLine(std::string_view address, std::string_view path, int64_t size);
std::string PartialLine(std::string_view address, std::string_view path, int64_t size, std::string_view target = {},
                        std::string_view validator = {});

std::string EscapeArchiveField(std::string_view field);
// False when the field holds a "%" that starts no "%XX".
bool UnescapeArchiveField(std::string_view field, std::string* out);

}  // namespace pictavo
