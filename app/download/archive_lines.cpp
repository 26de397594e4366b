/*
 * Writes records of saved and unfinished pictures as tab-separated lines and reads such lines
 * back. SavedLine and PartialLine share one builder, which escapes the text fields, so a tab
 * inside a path cannot pass for a separator. ParseArchiveLine goes the other way and must split on
 * raw tabs before it unescapes. A line that fails a check gives nothing at all, never a
 * half-filled record.
 */
#include "app/download/archive_lines.h"

#include <charconv>

#include "base/hex_digit.h"

namespace pictavo {
namespace {

constexpr std::string_view kSavedKind = "saved";
constexpr std::string_view kPartialKind = "part";
constexpr size_t kMostFields = 6;

// Up to kMostFields + 1 fields: one more than that tells a line with too many.
size_t SplitTabs(std::string_view line, std::string_view (&fields)[kMostFields + 1]) {
  // Empty fields are kept, since their position gives the others their meaning: "a<TAB><TAB>b"
  // gives 3 fields, and an empty line gives 1 empty field.
  size_t count = 0;
  for (;;) {
    const size_t tab = line.find('\t');
    fields[count++] = line.substr(0, tab);
    if (tab == std::string_view::npos || count == kMostFields + 1) return count;
    line.remove_prefix(tab + 1);
  }
}

// The whole field must be the number: "12a" stops before its end, and a value too large for
// int64_t sets an error. -1 is the lowest size taken.
bool ParseSize(std::string_view text, int64_t* size) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, *size);
  return error == std::errc() && at == end && *size >= -1;
}

std::string Line(std::string_view kind, std::string_view address, std::string_view path, int64_t size,
                 std::string_view target, std::string_view validator) {
  std::string line(kind);
  line += '\t';
  line += EscapeArchiveField(address);
  line += '\t';
  line += EscapeArchiveField(path);
  line += '\t';
  line += std::to_string(size);
  // A validator without a target still gets the empty target field before it, because the reader
  // knows the validator only as the sixth field.
  if (!target.empty() || !validator.empty()) {
    line += '\t';
    line += EscapeArchiveField(target);
  }
  if (!validator.empty()) {
    line += '\t';
    line += EscapeArchiveField(validator);
  }
  line += '\n';
  return line;
}

}  // namespace

std::string EscapeArchiveField(std::string_view field) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(field.size());
  for (const char c : field) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would
    // pass the test for control bytes and give kHex a negative index.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      out += '%';
      out += kHex[byte >> 4];
      // A tab, 0x09, comes out as "%09", and "%" itself as "%25", so unescaping gives back the
      // same bytes.
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

bool UnescapeArchiveField(std::string_view field, std::string* out) {
  out->clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      *out += field[i];
      continue;
    }
    // A "%" too near the end, as in "%4", gets -1 for the missing digit and fails without a read
    // past the field. `out` then holds what was decoded before it.
    const int high = i + 1 < field.size() ? HexDigitValue(field[i + 1]) : -1;
    const int low = i + 2 < field.size() ? HexDigitValue(field[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    *out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

std::string ArchiveHeaderLine() { return std::string(kArchiveHeader) + '\n'; }

std::string SavedLine(std::string_view address, std::string_view path, int64_t size) {
  return Line(kSavedKind, address, path, size, {}, {});
}

std::string PartialLine(std::string_view address, std::string_view path, int64_t size, std::string_view target,
                        std::string_view validator) {
  return Line(kPartialKind, address, path, size, target, validator);
}

std::optional<ArchiveLine> ParseArchiveLine(std::string_view text) {
  std::string_view fields[kMostFields + 1];
  const size_t count = SplitTabs(text, fields);
  ArchiveLine line;
  if (fields[0] == kSavedKind && count == 4) {
    line.kind = ArchiveLine::Kind::kSaved;
  } else if (fields[0] == kPartialKind && count >= 4 && count <= 6) {
    line.kind = ArchiveLine::Kind::kPartial;
  } else {
    return std::nullopt;
  }
  if (!UnescapeArchiveField(fields[1], &line.address) || !UnescapeArchiveField(fields[2], &line.entry.path) ||
      !ParseSize(fields[3], &line.entry.size) || line.address.empty() || line.entry.path.empty()) {
    return std::nullopt;
  }
  // An empty last field is a torn line's end (see ArchiveReader::Finish), never a value.
  if (count >= 5 && (fields[count - 1].empty() || !UnescapeArchiveField(fields[4], &line.entry.target))) {
    return std::nullopt;
  }
  if (count == 6 && !UnescapeArchiveField(fields[5], &line.entry.validator)) return std::nullopt;
  // Only a part may carry -1; a saved picture always has a real size.
  if (line.kind == ArchiveLine::Kind::kSaved && line.entry.size < 0) return std::nullopt;
  return line;
}

}  // namespace pictavo
