#pragma once
// The download archive's text: what was saved from which address, and which part file an
// unfinished picture left. Lines are only ever appended, so a crash can leave at most a
// torn last line, which is ignored; the newest line about an address wins.
//
// UTF-8, one record a line, fields apart by tabs: "saved<TAB>address<TAB>path<TAB>size"
// and "part<TAB>address<TAB>path<TAB>size" (size -1: a part not to be continued). Bytes
// below 0x20, 0x7F and "%" in a field are written as "%XX".

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace pictavo {

inline constexpr std::string_view kArchiveHeader = "pictavo download archive 1";

struct ArchiveEntry {
  std::string path;  // UTF-8
  int64_t size = -1;
};

struct ArchiveContents {
  // False: the text is no archive of ours (another program's file, garbage); nothing in
  // it is used and nothing may be added to it.
  bool ours = true;
  std::map<std::string, ArchiveEntry> saved;    // by address
  std::map<std::string, ArchiveEntry> partial;  // by address; a later save drops it
  // To be written before the next line: the rest of a torn header or line, so that the
  // next line starts on a line of its own.
  std::string toAppendFirst;
};

ArchiveContents ParseArchive(std::string_view text);

// Whole lines, with their line end; the header for a new archive.
std::string ArchiveHeaderLine();
std::string SavedLine(std::string_view address, std::string_view path, int64_t size);
std::string PartialLine(std::string_view address, std::string_view path, int64_t size);

std::string EscapeArchiveField(std::string_view field);
// False when the field holds a "%" that starts no "%XX".
bool UnescapeArchiveField(std::string_view field, std::string* out);

}  // namespace pictavo
