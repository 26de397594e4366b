#include "web/text/text_find.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/web/text/reference_find.h"

namespace pictavo {
namespace {

// "\xB0" starts a double-byte character that swallows the byte after it.
struct FindCase {
  const char* name;
  std::string text;
  std::string sought;
  // Used by the forward table only; FindLast takes no start, and its rows carry 0 here.
  TextPos start;
  bool ignoreCase;
  TextPos expected;
};

TEST(FindTest, FollowsTheSearchRules) {
  const FindCase cases[] = {
      {"first occurrence", "abcabc", "c", 1, false, 3},
      {"from a later start", "abcabc", "c", 4, false, 6},
      {"start below one counts as one", "abcabc", "c", -5, false, 3},
      {"start on the last byte", "abcabc", "c", 6, false, 6},
      {"start beyond the end", "abcabc", "c", 7, false, -1},
      {"absent", "abcabc", "d", 1, false, -1},
      {"longer than the text", "ab", "abc", 1, false, -1},
      {"empty sought text is found at one", "abc", "", 3, false, 1},
      {"empty sought text in an empty searched part", "abc", "", 4, false, -1},
      {"empty text", "", "a", 1, false, -1},
      {"case matters by default", "xHello", "hello", 1, false, -1},
      {"ignoring case", "xHeLLo", "hEllo", 1, true, 2},
      {"ignoring case, sought in capitals", "<div><h5>", "<H5>", 1, true, 6},
      {"trail byte is not a match start",
       "\xB0"
       "bb",
       "b", 1, false, 3},
      {"trail byte b only",
       "\xB0"
       "b",
       "b", 1, false, -1},
      {"a start on a trail byte steps from there",
       "\xB0"
       "bb",
       "b", 2, false, 2},
      {"double-byte character found whole", "a\xB0\xA1\xC4\xE3", "\xC4\xE3", 1, false, 4},
      {"no match across a character boundary", "\xB0\xA1\xA1\xB0", "\xA1\xA1", 1, false, -1},
      {"full-width space after a character", "\xB0\xA1\xA1\xA1", "\xA1\xA1", 1, false, 3},
      {"lone lead byte at the end", "ab\xB0", "\xB0", 1, false, 3},
      {"a trail byte is not a letter when ignoring case",
       "\xB0"
       "Aa",
       "a", 1, true, 3},
      {"trail bytes compare exactly when ignoring case",
       "\xB0"
       "A",
       "\xB0"
       "a",
       1, true, -1},
      {"trail bytes equal when ignoring case",
       "\xB0"
       "A",
       "\xB0"
       "A",
       1, true, 1},
      {"overlapping candidates", "aaaaab", "aab", 1, false, 4},
      {"repetitive prefix", "abababac", "ababac", 1, false, 3},
      {"repetitive prefix ignoring case", "ABabABac", "abaBAC", 1, true, 3},
      {"candidate after a run of lead bytes",
       "x\xB0\xB0\xB0"
       "ab",
       "ab", 1, false, -1},
      {"candidate after an even run of lead bytes",
       "x\xB0\xB0\xB0\xB0"
       "ab",
       "ab", 1, false, 6},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(Find(c.text, c.sought, c.start, c.ignoreCase), c.expected) << c.name;
  }
}

TEST(FindTest, FindLastFollowsTheSameRules) {
  const FindCase cases[] = {
      {"last of several", "abcabc", "bc", 0, false, 5},
      {"overlapping occurrences", "aaa", "aa", 0, false, 2},
      {"absent", "abc", "x", 0, false, -1},
      {"empty sought text", "abc", "", 0, false, 1},
      {"empty text", "", "", 0, false, -1},
      {"ignoring case", "a:B:b", "b", 0, true, 5},
      {"never on a trail byte",
       "b\xB0"
       "b",
       "b", 0, false, 1},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(FindLast(c.text, c.sought, c.ignoreCase), c.expected) << c.name;
  }
}

// The search skips ahead with memchr and keeps a matching automaton; compare it with the
// plain character walk on many small texts built from the bytes that trip such searches.
TEST(FindTest, AgreesWithAPlainCharacterWalk) {
  const char alphabet[] = {'a', 'A', 'b', 'B', ' ', '<', '\xA1', '\xB0', '\xC3'};
  // The fixed seed repeats the same texts on each run, so a failing round can be reproduced.
  std::mt19937 random(20240613);
  auto pick = [&](std::size_t maxLength) {
    std::string s(std::uniform_int_distribution<std::size_t>(0, maxLength)(random), ' ');
    // The array is a list of chars without a terminating zero, so sizeof minus one is its last
    // index.
    for (char& c : s) c = alphabet[std::uniform_int_distribution<std::size_t>(0, sizeof alphabet - 1)(random)];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string text = pick(40);
    std::string sought = pick(5);
    // The emptiness check also protects text.size() - 1 from wrapping around.
    if (round % 2 == 0 && !text.empty()) {
      // Half of the time look for a piece of the text itself, so that there are matches.
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
      // The cut is made by bytes, so the piece may begin on a trail byte or end on a lone lead
      // byte; substr shortens it at the end of the text.
      sought = text.substr(at, std::uniform_int_distribution<std::size_t>(1, 6)(random));
    }
    for (const bool ignoreCase : {false, true}) {
      // Runs from 0 to one past the last byte, so both out-of-range rules are compared as well.
      for (TextPos start = 0; start <= static_cast<TextPos>(text.size()) + 1; ++start) {
        ASSERT_EQ(Find(text, sought, start, ignoreCase), reference::Find(text, sought, start, ignoreCase))
            << "text '" << text << "' sought '" << sought << "' start " << start << " ignoreCase " << ignoreCase;
      }
      ASSERT_EQ(FindLast(text, sought, ignoreCase), reference::FindLast(text, sought, ignoreCase))
          << "text '" << text << "' sought '" << sought << "' ignoreCase " << ignoreCase;
    }
  }
}

TEST(FindTest, LongSoughtTextsAndLongRuns) {
  // Sought texts longer than the search keeps on its stack, and runs that defeat naive skipping.
  const std::string run(5000, 'a');
  const std::string sought = std::string(100, 'a') + "b";
  // The b is byte 5001 and the sought text is 101 bytes long, so the match starts at 4901, which
  // is 5000 - 99.
  EXPECT_EQ(Find(run + "b", sought), static_cast<TextPos>(run.size()) - 99);
  EXPECT_EQ(Find(run, sought), kNotFound);
  // An even run of lead bytes pairs up completely, so the last one is a trail byte.
  const std::string leads(4000, '\xB0');
  EXPECT_EQ(Find(leads + "x", "\xB0x"), kNotFound);
  // With one more lead byte, the first 4000 still pair up and byte 4001 starts a new character
  // with x as its trail byte.
  EXPECT_EQ(Find(leads + "\xB0x", "\xB0x"), 4001);
}

}  // namespace
}  // namespace pictavo
