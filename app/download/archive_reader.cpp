#include "app/download/archive_reader.h"

#include <utility>

#include "app/download/archive_paths.h"
#include "web/transfer/http/address_normal_form.h"

namespace pictavo {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view WithoutByteOrderMark(std::string_view text) {
  return text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? text.substr(kByteOrderMark.size()) : text;
}

std::string_view WithoutCarriageReturn(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

ArchiveReader::ArchiveReader(std::string base) : base_(std::move(base)) {}

void ArchiveReader::Add(std::string_view bytes) {
  while (contents_.ours && !bytes.empty()) {
    const size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!overlong_ && pending_.size() + piece.size() > kLongestArchiveLine) {
      overlong_ = true;
      pending_.clear();
      pending_.shrink_to_fit();
    }
    if (end == std::string_view::npos) {
      if (!overlong_) pending_ += piece;
      if (!headerSeen_) CheckHeaderSoFar();
      return;
    }
    ++contents_.lines;
    if (overlong_) {
      if (!headerSeen_) contents_.ours = false;
    } else if (pending_.empty()) {
      TakeLine(piece);
    } else {
      pending_ += piece;
      TakeLine(pending_);
    }
    pending_.clear();
    overlong_ = false;
    bytes.remove_prefix(end + 1);
  }
}

void ArchiveReader::CheckHeaderSoFar() {
  if (overlong_) {
    contents_.ours = false;
    return;
  }
  // A byte-order mark, or the start of one, then the start of the header (and its CR).
  const std::string_view text = pending_;
  const size_t mark = std::min(text.size(), kByteOrderMark.size());
  if (text.substr(0, mark) == kByteOrderMark.substr(0, mark) && text.size() <= kByteOrderMark.size()) return;
  const std::string_view body = WithoutByteOrderMark(text);
  const std::string header = std::string(kArchiveHeader) + '\r';
  if (std::string_view(header).substr(0, body.size()) != body) contents_.ours = false;
}

void ArchiveReader::TakeLine(std::string_view line) {
  if (!headerSeen_) {
    headerSeen_ = WithoutCarriageReturn(WithoutByteOrderMark(line)) == kArchiveHeader;
    if (!headerSeen_) contents_.ours = false;
    return;
  }
  std::optional<ArchiveLine> parsed = ParseArchiveLine(WithoutCarriageReturn(line));
  if (!parsed) return;  // not a line this version understands
  parsed->address = NormalAddress(parsed->address);
  if (!base_.empty()) {
    // Below the record's folder, a path is the same file however it was spelt.
    if (IsAbsolutePath(parsed->entry.path)) parsed->entry.path = PathInRecord(base_, parsed->entry.path);
    if (IsAbsolutePath(parsed->entry.target)) parsed->entry.target = PathInRecord(base_, parsed->entry.target);
  }
  contents_.entries.Add(std::move(*parsed));
}

ArchiveContents ArchiveReader::Finish() {
  if (contents_.ours && !headerSeen_) {
    // Empty, or a header whose writing was cut: a new archive either way.
    const std::string_view body = WithoutByteOrderMark(pending_);
    const std::string header = ArchiveHeaderLine();
    const bool cutMark = !pending_.empty() && pending_.size() < kByteOrderMark.size() &&
                         std::string_view(kByteOrderMark).substr(0, pending_.size()) == pending_;
    if (overlong_ || cutMark) {
      contents_.ours = false;  // an editor writes its mark whole; this program none
    } else if (body == std::string(kArchiveHeader) + '\r') {
      contents_.toAppendFirst = "\n";
    } else if (std::string_view(header).substr(0, body.size()) == body) {
      contents_.toAppendFirst = header.substr(body.size());
    } else {
      contents_.ours = false;
    }
  } else if (contents_.ours && (overlong_ || !pending_.empty())) {
    // A torn last line: ignored, and ended so that it can never read as whole (a tab
    // leaves its last field empty, which no line has).
    ++contents_.lines;
    contents_.toAppendFirst = "\t\n";
  }
  if (!contents_.ours) contents_.entries = ArchiveEntries();
  pending_.clear();
  return std::move(contents_);
}

ArchiveContents ParseArchive(std::string_view text, std::string base) {
  ArchiveReader reader(std::move(base));
  reader.Add(text);
  return reader.Finish();
}

}  // namespace pictavo
