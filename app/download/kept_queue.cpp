/*
 * Turns a list of sets into the text of a saved queue and back again, and words what the user is
 * told when either goes wrong. The text is a header line, one tab-separated line for each set and
 * an end line holding their number, so that decoding can tell a text cut short from one that was
 * changed. Both directions pass each set through Keepable, which keeps the writer from producing a
 * line the reader would refuse. Decoding goes on past a damaged line and returns the sets it could
 * read together with the problem it met. Nothing here opens a file: text comes in and goes out as
 * strings.
 */
#include "app/download/kept_queue.h"

#include <charconv>
#include <optional>

#include "app/download/archive_lines.h"
#include "app/download/folder_name.h"
#include "web/transfer/http/http_address.h"

namespace pictavo {
namespace {

constexpr std::string_view kEndKind = "end";
constexpr std::string_view kVersionPrefix = "pictavo download queue ";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// State, total, saved, skipped, failed, address, folder, title: SetOfLine reads them by position,
// so their order must stay the one EncodeKeptQueue writes.
constexpr size_t kSetFields = 8;
// A set numbered on from a running number carries its first picture's number last.
constexpr size_t kNumberedSetFields = 9;

struct StateName {
  KeptSetState state;
  std::string_view name;
};
// These words are the stored form: changing one makes lines already saved with it count as
// damaged. A state without an entry cannot be saved, since Keepable refuses a state that has no
// name.
constexpr StateName kStateNames[] = {
    {KeptSetState::kWaiting, "waiting"}, {KeptSetState::kFetchingPage, "fetching"}, {KeptSetState::kSaving, "saving"},
    {KeptSetState::kDone, "done"},       {KeptSetState::kFailed, "failed"},         {KeptSetState::kStopped, "stopped"},
};

std::string_view NameOf(KeptSetState state) {
  for (const StateName& entry : kStateNames) {
    if (entry.state == state) return entry.name;
  }
  return {};
}

std::optional<KeptSetState> StateNamed(std::string_view name) {
  for (const StateName& entry : kStateNames) {
    if (entry.name == name) return entry.state;
  }
  return std::nullopt;
}

// Gives at least one field, and keeps empty ones: "a", tab, tab, "b" is three fields. The fields
// are views into the line and live only as long as its text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// Digits only: no sign, no blank, nothing after them.
std::optional<int> Count(std::string_view text, int most) {
  // Nine digits at most reach 999999999, which fits an int, so the conversion below cannot
  // overflow and its result needs no check. Leading zeros pass: "007" is 7.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > most) return std::nullopt;
  return value;
}

// Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    unsigned long code = 0;
    // The lead byte gives the length and the first bits, and each trail byte adds six: E4 B8 AD
    // goes 0x4, 0x138, 0x4E2D. C0 and C1 could only start overlong forms, and F5 upwards only
    // codes past U+10FFFF, so they fall through to the refusal.
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused here, which also keeps the trail bytes
    // read below inside it.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto trail = static_cast<unsigned char>(text[i + k]);
      if ((trail & 0xC0) != 0x80) return false;
      code = (code << 6) | (trail & 0x3F);
    }
    // Two-byte forms need no test for overlong, as a lead of C2 or more already gives at least
    // 0x80. E0 80 80 comes to 0 and is refused as overlong, ED A0 80 comes to 0xD800 and is
    // refused as a surrogate.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is lowered, so `start` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i) {
    if (LowerAscii(text[i]) != start[i]) return false;
  }
  return true;
}

// The folder is joined to the program folder and made again when it has gone: a kept file
// that someone edited must not make it name a place above or beside it, another drive, a
// device, a name Windows cannot open again (a trailing dot or blank), or one of the
// program's own files ("pictavo_queue.txt.new" made a folder would keep the queue from
// ever being written again).
bool IsOneFolderName(std::string_view name) {
  if (name.empty()) return true;  // not made yet
  if (name.find_first_of("\\/:*?\"<>|") != std::string_view::npos || HasControlBytes(name)) return false;
  if (name.find_first_not_of('.') == std::string_view::npos || name.back() == '.' || name.back() == ' ') return false;
  // The character after the word matters: "Pictavo_x" is refused, while "pictavo pictures" may be
  // a folder.
  if (IsReservedDeviceName(std::string(name)) || StartsWithNoCase(name, "pictavo_") ||
      StartsWithNoCase(name, "pictavo."))
    return false;
  return IsUtf8(name);
}

bool IsSetAddress(std::string_view address) { return ParseHttpAddress(address).has_value(); }

std::optional<KeptSet> SetOfLine(const std::vector<std::string_view>& fields) {
  if (fields.size() != kSetFields && fields.size() != kNumberedSetFields) return std::nullopt;
  KeptSet set;
  if (fields.size() == kNumberedSetFields) {
    const std::optional<int> first = Count(fields[8], kMostKeptPictures);
    // A ninth field of 0 is refused: the writer leaves the field out for a set that is not
    // numbered on.
    if (!first || *first < 1) return std::nullopt;
    set.firstNumber = *first;
  }
  const std::optional<KeptSetState> state = StateNamed(fields[0]);
  const std::optional<int> total = Count(fields[1], kMostKeptPictures);
  const std::optional<int> saved = Count(fields[2], kMostKeptPictures);
  const std::optional<int> skipped = Count(fields[3], kMostKeptPictures);
  const std::optional<int> failed = Count(fields[4], kMostKeptPictures);
  if (!state || !total || !saved || !skipped || !failed || !UnescapeArchiveField(fields[5], &set.address) ||
      !UnescapeArchiveField(fields[6], &set.folder) || !UnescapeArchiveField(fields[7], &set.title)) {
    return std::nullopt;
  }
  set.state = *state;
  set.total = *total;
  set.saved = *saved;
  set.skipped = *skipped;
  set.failed = *failed;
  // Each count has passed its own range by now; whether they agree with each other, and whether
  // the address, folder and title are acceptable, is decided here.
  if (!Keepable(set)) return std::nullopt;
  return set;
}

// One line off the front of `text`, without its line end; nothing when the rest holds
// no line end (a torn last line), `text` then left as it was.
std::optional<std::string_view> TakeLine(std::string_view& text) {
  const size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

bool Keepable(const KeptSet& set) {
  // Summed as long long because the counts may come from memory unchecked, and three large ints
  // would overflow. With total 10, saved 5, skipped 2 and failed 4 the sum is 11, and the set is
  // refused.
  const long long ended = static_cast<long long>(set.saved) + set.skipped + set.failed;
  return !NameOf(set.state).empty() && set.total >= 0 && set.total <= kMostKeptPictures && set.saved >= 0 &&
         set.skipped >= 0 && set.failed >= 0 && ended <= set.total && IsSetAddress(set.address) &&
         IsOneFolderName(set.folder) && IsUtf8(set.title) && set.firstNumber >= 0 &&
         set.firstNumber <= kMostKeptPictures;
}

KeptQueue DecodeKeptQueue(std::string_view text) {
  KeptQueue queue;
  // An editor may put this mark in front when saving; left in place, it would make the header
  // comparison fail.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  const std::optional<std::string_view> header = TakeLine(text);
  if (!header) {
    // Empty, or a header whose writing was cut.
    const bool cut = kKeptQueueHeader.substr(0, text.size()) == text || text == std::string(kKeptQueueHeader) + "\r";
    queue.problem = cut ? KeptQueueProblem::kTorn : KeptQueueProblem::kNotOurs;
    // Without a single line end no set line can have followed, so replacing a cut header loses no
    // set. Other text stays untouched.
    queue.mayReplace = cut;
    return queue;
  }
  if (*header != kKeptQueueHeader) {
    const std::string_view version =
        header->substr(0, kVersionPrefix.size()) == kVersionPrefix ? header->substr(kVersionPrefix.size()) : "";
    const bool otherVersion = !version.empty() && version.find_first_not_of("0123456789") == std::string_view::npos;
    queue.problem = otherVersion ? KeptQueueProblem::kOtherVersion : KeptQueueProblem::kNotOurs;
    queue.mayReplace = false;
    return queue;
  }
  // Counts damaged lines too, because the end line is compared with the lines present and not with
  // the sets accepted.
  size_t setLines = 0;
  for (;;) {
    const std::optional<std::string_view> line = TakeLine(text);
    if (!line) {
      // The last line may lack its line end where an editor dropped it: a whole end line
      // counts as whole, anything else was cut.
      std::string_view last = text;
      if (!last.empty() && last.back() == '\r') last.remove_suffix(1);
      const std::vector<std::string_view> fields = SplitTabs(last);
      // The number guards against a cut inside it: after twelve sets, "end 12" torn to "end 1"
      // does not match and stays kTorn. Empty text splits into one empty field and is torn as
      // well.
      const bool end = fields.size() == 2 && fields[0] == kEndKind &&
                       Count(fields[1], static_cast<int>(kMostKeptSets)) == static_cast<int>(setLines);
      queue.problem = !end                     ? KeptQueueProblem::kTorn
                      : queue.damagedLines > 0 ? KeptQueueProblem::kDamaged
                                               : KeptQueueProblem::kNone;
      return queue;
    }
    const std::vector<std::string_view> fields = SplitTabs(*line);
    if (fields.size() == 2 && fields[0] == kEndKind) {
      const std::optional<int> count = Count(fields[1], static_cast<int>(kMostKeptSets));
      // Three set lines with one unreadable still match an end count of 3, so damaged lines are
      // tested separately. Text after the end line also counts as damage; the sets read so far are
      // kept.
      if (count != static_cast<int>(setLines) || queue.damagedLines > 0 || !text.empty()) {
        queue.problem = KeptQueueProblem::kDamaged;
      }
      return queue;
    }
    ++setLines;
    std::optional<KeptSet> set = SetOfLine(fields);
    if (!set) {
      ++queue.damagedLines;
      continue;
    }
    // Tested only once another valid set turns up, so a queue of exactly kMostKeptSets is still
    // whole.
    if (queue.sets.size() == kMostKeptSets) {
      queue.problem = KeptQueueProblem::kTooMany;
      return queue;
    }
    queue.sets.push_back(std::move(*set));
  }
}

std::string EncodeKeptQueue(const std::vector<KeptSet>& sets, size_t* written) {
  std::string text(kKeptQueueHeader);
  text += '\n';
  size_t count = 0;
  for (const KeptSet& set : sets) {
    if (count == kMostKeptSets) break;
    // A set that cannot be kept is left out without an error; the caller learns of it by comparing
    // `written`, which may be null, with the number of sets it passed.
    if (!Keepable(set)) continue;
    ++count;
    text += NameOf(set.state);
    for (const int number : {set.total, set.saved, set.skipped, set.failed}) {
      text += '\t';
      text += std::to_string(number);
    }
    for (const std::string* field : {&set.address, &set.folder, &set.title}) {
      text += '\t';
      text += EscapeArchiveField(*field);
    }
    if (set.firstNumber > 0) {
      text += '\t';
      text += std::to_string(set.firstNumber);
    }
    text += '\n';
  }
  text += kEndKind;
  text += '\t';
  // The lines written, not sets.size(): three sets with one refused end in 2, which is what the
  // decoder will count.
  text += std::to_string(count);
  text += '\n';
  if (written) *written = count;
  return text;
}

// An empty text means there is nothing to tell. The number of sets is given only for problems
// where some may have been read.
std::wstring KeptQueueProblemText(const KeptQueue& queue) {
  const std::wstring sets = std::to_wstring(queue.sets.size());
  switch (queue.problem) {
    case KeptQueueProblem::kNone:
      return {};
    case KeptQueueProblem::kTorn:
      return L"提示：上次保存的下载队列不完整，只读出了" + sets + L"套";
    case KeptQueueProblem::kDamaged:
      return L"提示：上次保存的下载队列有改动或损坏，读出了" + sets + L"套";
    case KeptQueueProblem::kTooMany:
      return L"提示：上次保存的下载队列超过" + std::to_wstring(kMostKeptSets) + L"套，只读出了前" + sets + L"套";
    case KeptQueueProblem::kOtherVersion:
      return L"提示：下载队列文件来自其他版本，本次不读取也不保存队列";
    case KeptQueueProblem::kNotOurs:
      return L"提示：下载队列文件无法识别，本次不读取也不保存队列";
    case KeptQueueProblem::kUnreadable:
      return L"提示：无法读取下载队列文件，本次不保存队列";
  }
  return {};
}

std::wstring KeptQueueWriteText(KeptQueueWriteResult result) {
  switch (result) {
    case KeptQueueWriteResult::kWritten:
    case KeptQueueWriteResult::kNotReplaced:  // told when the file was read
      return {};
    case KeptQueueWriteResult::kNoRoom:
      return L"提示：磁盘空间不足，下载队列未能保存，退出后不会保留";
    case KeptQueueWriteResult::kCannotWrite:
      return L"提示：无法写入下载队列文件，退出后不会保留";
  }
  return {};
}

}  // namespace pictavo
