// Any bytes as the archive file: reading never fails, and whatever the program appends
// next (after what the reading said to write first) reads back as written, with every
// record read before still there. Lines made from any fields read back as those fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/download/archive_lines.h"
#include "fuzz/require.h"

using pictavo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const pictavo::ArchiveContents before = pictavo::ParseArchive(text);

  // The input's first half and second half as an address and a path of a new line.
  const std::string address = text.substr(0, size / 2);
  const std::string path = text.substr(size / 2);
  const int64_t length = static_cast<int64_t>(size) * 977;
  if (before.ours) {
    const std::string line = pictavo::SavedLine(address.empty() ? "a" : address, path.empty() ? "p" : path, length);
    const pictavo::ArchiveContents after = pictavo::ParseArchive(text + before.toAppendFirst + line);
    Require(after.ours && after.toAppendFirst.empty());
    const auto found = after.saved.find(address.empty() ? "a" : address);
    Require(found != after.saved.end());
    Require(found->second.path == (path.empty() ? "p" : path) && found->second.size == length);
    for (const auto& [key, entry] : before.saved) {
      if (key == found->first) continue;
      const auto kept = after.saved.find(key);
      Require(kept != after.saved.end() && kept->second.path == entry.path && kept->second.size == entry.size);
    }
  }
  std::string unescaped;
  Require(pictavo::UnescapeArchiveField(pictavo::EscapeArchiveField(text), &unescaped) && unescaped == text);
  return 0;
}
