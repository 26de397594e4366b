#include "web/text/text_find.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "web/text/gbk_stepping.h"

namespace pictavo {
namespace {

// Working space of one search: on the stack for the short markers the page parsers use,
// on the heap for anything longer.
template <typename T>
class Scratch {
 public:
  explicit Scratch(std::size_t size) {
    if (size > kInline) {
      heap_ = std::make_unique<T[]>(size);
      data_ = heap_.get();
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  T& operator[](std::size_t index) { return data_[index]; }
  const T& operator[](std::size_t index) const { return data_[index]; }

 private:
  static constexpr std::size_t kInline = 64;
  T inline_[kInline];
  std::unique_ptr<T[]> heap_;
  T* data_ = inline_;
};

// Where a byte next occurs at or after a position. Each memchr starts past the previous
// answer, so over a whole search the text is read at most once.
class NextByte {
 public:
  NextByte(const unsigned char* text, std::size_t size, unsigned char byte) : text_(text), size_(size), byte_(byte) {}

  std::size_t From(std::size_t position) {
    if (!known_ || at_ < position) {
      const void* hit = std::memchr(text_ + position, byte_, size_ - position);
      at_ = hit ? static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - text_) : size_;
      known_ = true;
    }
    return at_;
  }

 private:
  const unsigned char* text_;
  std::size_t size_;
  unsigned char byte_;
  std::size_t at_ = 0;
  bool known_ = false;
};

// Calls onMatch(index) for every occurrence of `sought` (not empty) that begins on a
// character start of `text` walked from index `from`, in order, until onMatch returns false.
//
// Knuth-Morris-Pratt keeps this linear however repetitive the two texts are; while nothing
// is half matched, memchr jumps to the next byte that could begin a match. The automaton
// compares symbols: the bytes, with ASCII letters lower-cased at character starts when case
// is ignored (a trail byte is not a letter). Equal symbols agree on being lead bytes, so a
// match that begins on a character start lines up character for character with `sought`.
template <typename OnMatch>
void ForEachMatch(std::string_view text, std::string_view sought, std::size_t from, bool ignoreCase, OnMatch onMatch) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  const std::size_t length = sought.size();
  if (from > size || size - from < length) return;

  Scratch<unsigned char> pattern(length);
  bool patternCharStart = true;
  for (std::size_t k = 0; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(sought[k]);
    pattern[k] = ignoreCase && patternCharStart ? AsciiLower(byte) : byte;
    patternCharStart = !(patternCharStart && IsLeadByte(byte));
  }
  // border[k]: length of the longest proper prefix of pattern[0..k] that also ends it.
  Scratch<std::size_t> border(length);
  border[0] = 0;
  for (std::size_t k = 1, b = 0; k < length; ++k) {
    while (b > 0 && pattern[k] != pattern[b]) b = border[b - 1];
    if (pattern[k] == pattern[b]) ++b;
    border[k] = b;
  }
  // For the last positions read (a power of two of them, at least `length`): did a
  // character start there?
  std::size_t ringSize = 1;
  while (ringSize < length) ringSize *= 2;
  const std::size_t ringMask = ringSize - 1;
  Scratch<bool> startedChar(ringSize);

  const unsigned char first = pattern[0];
  const bool firstIsLetter = ignoreCase && first >= 'a' && first <= 'z';
  NextByte nextFirst(bytes, size, first);
  NextByte nextFirstUpper(bytes, size, firstIsLetter ? static_cast<unsigned char>(first - ('a' - 'A')) : first);

  std::size_t i = from;
  bool charStart = true;  // whether a character starts at i
  std::size_t matched = 0;
  while (i < size) {
    if (matched == 0 && bytes[i] != first && !(firstIsLetter && AsciiLower(bytes[i]) == first)) {
      std::size_t candidate = nextFirst.From(i);
      if (firstIsLetter) candidate = std::min(candidate, nextFirstUpper.From(i));
      if (candidate >= size || size - candidate < length) return;
      if (candidate != i) {
        // Only the run of lead bytes just before the candidate decides where it stands.
        const std::size_t knownStart = charStart ? i : i + 1;
        std::size_t runStart = candidate;
        while (runStart > knownStart && IsLeadByte(bytes[runStart - 1])) --runStart;
        charStart = (candidate - runStart) % 2 == 0;
        i = candidate;
      }
    }
    const unsigned char byte = bytes[i];
    const unsigned char symbol = ignoreCase && charStart ? AsciiLower(byte) : byte;
    while (matched > 0 && pattern[matched] != symbol) matched = border[matched - 1];
    if (pattern[matched] == symbol) ++matched;
    startedChar[i & ringMask] = charStart;
    if (matched == length) {
      const std::size_t matchStart = i + 1 - length;
      if (startedChar[matchStart & ringMask] && !onMatch(matchStart)) return;
      matched = border[length - 1];
    }
    charStart = !(charStart && IsLeadByte(byte));
    ++i;
  }
}

}  // namespace

TextPos Find(std::string_view text, std::string_view sought, TextPos start, bool ignoreCase) {
  if (start < 1) start = 1;
  if (start > static_cast<TextPos>(text.size())) return kNotFound;
  if (sought.empty()) return 1;
  TextPos found = kNotFound;
  ForEachMatch(text, sought, static_cast<std::size_t>(start - 1), ignoreCase, [&found](std::size_t at) {
    found = static_cast<TextPos>(at) + 1;
    return false;
  });
  return found;
}

TextPos FindLast(std::string_view text, std::string_view sought, bool ignoreCase) {
  if (text.empty()) return kNotFound;
  if (sought.empty()) return 1;
  TextPos found = kNotFound;
  ForEachMatch(text, sought, 0, ignoreCase, [&found](std::size_t at) {
    found = static_cast<TextPos>(at) + 1;
    return true;
  });
  return found;
}

}  // namespace pictavo
