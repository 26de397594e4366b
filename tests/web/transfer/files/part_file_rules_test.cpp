// What a part file keeps, what a continuing request asks for and which answer continues it.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "web/transfer/files/part_file_rules.h"
#include "web/transfer/files/written_spans.h"
#include "web/transfer/http/http_response_head.h"

namespace pictavo {
namespace {

// Checks the rules for continuing a part file on plain values, with no server or disk. They follow
// a download's course: where the next request starts, whether its answer fits the part, and how
// many bytes a stopped task leaves usable. The tests share no state, so each can run alone.
TEST(PartFileRulesTest, AContinuingRequestRepeatsTheLastBytes) {
  EXPECT_EQ(ResumeRangeStart(1), 0);
  // A part no longer than the overlap is fetched again from byte 0, so the start never goes
  // negative; 4097 - 4096 = 1 is the first to skip a byte.
  EXPECT_EQ(ResumeRangeStart(4096), 0);
  EXPECT_EQ(ResumeRangeStart(4097), 1);
  EXPECT_EQ(ResumeRangeStart(100000), 100000 - kResumeOverlapBytes);
}

TEST(PartFileRulesTest, OnlyARangeOfTheSameTotalReachingPastThePartContinuesIt) {
  auto head = [](int status, std::optional<ContentRange> range) {
    ResponseHead h;
    h.status = status;
    h.contentRange = range;
    return h;
  };
  const int64_t from = 6000 - 4096;
  // Range ends are inclusive: a 6000-byte part ends at byte 5999, so an answer up to 5999 just
  // covers it and 5998 falls one short. The last row repeats the accepted first head, so only its
  // length, 10001 of 10000, refuses it.
  const struct {
    const char* name;
    ResponseHead head;
    int64_t length;
    bool continues;
  } cases[] = {
      {"the range asked for", head(206, ContentRange{from, 9999, 10000}), 6000, true},
      {"only as far as the part", head(206, ContentRange{from, 5999, 10000}), 6000, true},
      {"short of the part's end", head(206, ContentRange{from, 5998, 10000}), 6000, false},
      {"another start", head(206, ContentRange{0, 9999, 10000}), 6000, false},
      {"another total", head(206, ContentRange{from, 10000, 10001}), 6000, false},
      {"no total", head(206, ContentRange{from, 9999, std::nullopt}), 6000, false},
      {"the whole file", head(200, std::nullopt), 6000, false},
      {"no range told", head(206, std::nullopt), 6000, false},
      {"a part longer than the file", head(206, ContentRange{from, 9999, 10000}), 10001, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnswerContinuesPart(c.head, from, c.length, 10000), c.continues) << c.name;
  }
}

TEST(PartFileRulesTest, AStoppedPartKeepsItsBytesFromTheFirstWithoutAGap) {
  WrittenSpans none;
  WrittenSpans prefix;
  // The end is exclusive: 0 to 700 is 700 bytes.
  prefix.Add(0, 700);
  WrittenSpans gap;  // several connections: the first stopped at 300, another wrote 500-700
  gap.Add(0, 300);
  gap.Add(500, 700);
  WrittenSpans late;  // nothing from the first byte
  late.Add(100, 700);
  const struct {
    const char* name;
    // A reference, so the spans above must outlive the table.
    const WrittenSpans& written;
    int64_t size;
    bool severalSegments;
    // With a gap this is 0, not the 300 bytes before it.
    int64_t kept;
  } cases[] = {
      {"in order", prefix, 1000, false, 700},
      {"several segments written without a gap", prefix, 1000, true, 700},
      {"several segments with a gap", gap, 1000, true, 0},
      {"nothing written", none, 1000, false, 0},
      {"nothing from the first byte", late, 1000, false, 0},
      {"no size told", prefix, -1, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(KeptPartLength(c.written, c.size, c.severalSegments), c.kept) << c.name;
}

}  // namespace
}  // namespace pictavo
