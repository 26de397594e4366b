#include "app/download/archive_lines.h"

#include <charconv>
#include <vector>

namespace pictavo {
namespace {

constexpr std::string_view kSavedKind = "saved";
constexpr std::string_view kPartialKind = "part";

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

bool ParseSize(std::string_view text, int64_t* size) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, *size);
  return error == std::errc() && at == end && *size >= -1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Line(std::string_view kind, std::string_view address, std::string_view path, int64_t size) {
  std::string line(kind);
  line += '\t';
  line += EscapeArchiveField(address);
  line += '\t';
  line += EscapeArchiveField(path);
  line += '\t';
  line += std::to_string(size);
  line += '\n';
  return line;
}

}  // namespace

std::string EscapeArchiveField(std::string_view field) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(field.size());
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      out += '%';
      out += kHex[byte >> 4];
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
    const int high = i + 1 < field.size() ? HexValue(field[i + 1]) : -1;
    const int low = i + 2 < field.size() ? HexValue(field[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    *out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

std::string ArchiveHeaderLine() { return std::string(kArchiveHeader) + '\n'; }

std::string SavedLine(std::string_view address, std::string_view path, int64_t size) {
  return Line(kSavedKind, address, path, size);
}

std::string PartialLine(std::string_view address, std::string_view path, int64_t size) {
  return Line(kPartialKind, address, path, size);
}

ArchiveContents ParseArchive(std::string_view text) {
  ArchiveContents contents;
  const std::string header = ArchiveHeaderLine();
  if (text.size() < header.size()) {
    // Empty, or a header whose writing was cut: a new archive either way.
    if (std::string_view(header).substr(0, text.size()) == text) {
      contents.toAppendFirst = header.substr(text.size());
    } else {
      contents.ours = false;
    }
    return contents;
  }
  if (text.substr(0, header.size()) != header) {
    contents.ours = false;
    return contents;
  }
  text.remove_prefix(header.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      // A torn last line: ignored, and ended so that it can never read as whole (a tab
      // leaves its last field empty, which no line has).
      contents.toAppendFirst = "\t\n";
      break;
    }
    const std::vector<std::string_view> fields = SplitTabs(text.substr(0, end));
    text.remove_prefix(end + 1);
    std::string address;
    ArchiveEntry entry;
    if (fields.size() != 4 || !UnescapeArchiveField(fields[1], &address) ||
        !UnescapeArchiveField(fields[2], &entry.path) || !ParseSize(fields[3], &entry.size) || address.empty() ||
        entry.path.empty()) {
      continue;  // not a line this version understands
    }
    if (fields[0] == kSavedKind && entry.size >= 0) {
      contents.partial.erase(address);
      contents.saved[address] = std::move(entry);
    } else if (fields[0] == kPartialKind) {
      contents.partial[address] = std::move(entry);
    }
  }
  return contents;
}

}  // namespace pictavo
