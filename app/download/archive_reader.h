#pragma once
// Reading the record of saved pictures as its bytes come, in pieces of any size: the
// memory it takes grows with the pictures it names, not with the file (a line longer than
// any real one is dropped without being kept whole).

#include <cstdint>
#include <string>
#include <string_view>

#include "app/download/archive_entries.h"

namespace pictavo {

// No real line comes near this: an address and a path of the longest Windows allows.
inline constexpr size_t kLongestArchiveLine = 256 * 1024;

struct ArchiveContents {
  // False: the text is no archive of ours (another program's file, garbage); nothing in
  // it is used and nothing may be added to it.
  bool ours = true;
  ArchiveEntries entries;  // by normal address
  // To be written before the next line: the rest of a torn header or line, so that the
  // next line starts on a line of its own.
  std::string toAppendFirst;
  int64_t lines = 0;  // every line read, the header, damaged and torn ones too
};

class ArchiveReader {
 public:
  // `base`: the record's folder; a path below it that a line names in full is kept
  // relative to it. Empty: paths are kept as they stand.
  explicit ArchiveReader(std::string base = {});

  void Add(std::string_view bytes);
  // False once the bytes so far show that the text is not ours: the rest need not come.
  bool Ours() const { return contents_.ours; }
  ArchiveContents Finish();

 private:
  void TakeLine(std::string_view line);
  void CheckHeaderSoFar();

  std::string base_;
  ArchiveContents contents_;
  std::string pending_;    // the line so far, without a line end yet
  bool overlong_ = false;  // the line so far has passed kLongestArchiveLine
  bool headerSeen_ = false;
};

ArchiveContents ParseArchive(std::string_view text, std::string base = {});

}  // namespace pictavo
