/*
 * Decides where a kept part resumes, whether an answer fits it, and how much of a stopped one
 * stays.
 */
#include "web/transfer/files/part_file_rules.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace pictavo {

int64_t ResumeRangeStart(int64_t length) {
  return length - std::min(std::max<int64_t>(0, length), kResumeOverlapBytes);
}

bool AnswerContinuesPart(const ResponseHead& head, int64_t from, int64_t length, int64_t wholeSize) {
  if (head.status != 206 || !head.contentRange || wholeSize <= 0 || length <= 0 || length > wholeSize) return false;
  const ContentRange& range = *head.contentRange;
  // last is inclusive: for 100 held bytes, last must be at least 99.
  return range.first == from && range.total == wholeSize && range.last + 1 >= length;
}

int64_t KeptPartLength(const WrittenSpans& written, int64_t size, bool severalSegments) {
  if (size <= 0) return 0;
  const std::vector<std::pair<int64_t, int64_t>> spans = written.Within(0, std::numeric_limits<int64_t>::max());
  if (spans.empty() || spans.front().first != 0) return 0;
  // Spans 0-500 and 700-900 keep nothing with several segments, but 500 bytes with one.
  if (severalSegments && spans.size() > 1) return 0;
  return std::min(spans.front().second, size);
}

}  // namespace pictavo
