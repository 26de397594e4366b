/*
 * Checks byte-string helpers for text that mixes ASCII with double-byte characters, where a second
 * byte can have the value of an ASCII letter, a space or a separator. Most tests run a table of
 * inputs and expected results through the helpers and attach the row's name or text to a failure.
 * Cutting counts raw bytes, while trimming, splitting and lower-casing must step over whole
 * characters.
 */
#include "web/text/text_primitives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pictavo {
namespace {

// Middle counts positions from 1, so (2, 3) gives "bcd" and (6, 1) gives "f"; position 0 gives
// nothing instead of being moved to the start. Counts past the end are cut to what is there.
TEST(TextPrimitivesTest, LeftRightMiddleCutBytes) {
  struct Case {
    const char* name;
    std::string actual;
    std::string expected;
  };
  const std::string text = "abcdef";
  const Case cases[] = {
      {"left", Left(text, 2), "ab"},
      {"left, more than the text", Left(text, 99), "abcdef"},
      {"left of zero", Left(text, 0), ""},
      {"left of a negative count", Left(text, -3), ""},
      {"right", Right(text, 2), "ef"},
      {"right, more than the text", Right(text, 7), "abcdef"},
      {"right of zero", Right(text, 0), ""},
      {"right of a negative count", Right(text, -1), ""},
      {"middle", Middle(text, 2, 3), "bcd"},
      {"middle cut at the end", Middle(text, 5, 10), "ef"},
      {"middle from the last byte", Middle(text, 6, 1), "f"},
      {"middle from beyond the end", Middle(text, 7, 1), ""},
      {"middle from zero", Middle(text, 0, 3), ""},
      {"middle of zero bytes", Middle(text, 2, 0), ""},
      {"middle of a negative count", Middle(text, 2, -1), ""},
      {"bytes, not characters",
       Left("\xB0\xA1"
            "b",
            1),
       "\xB0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// Characters have to be paired from the front: B0 A1 A1 A1 20 reads as B0A1, a full-width space
// and an ASCII space, so B0A1 remains. Tabs and line breaks are kept.
TEST(TextPrimitivesTest, SpacesAreAsciiAndFullWidthOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
    std::string withoutSpaces;
  };
  const Case cases[] = {
      {"  a b  ", "a b", "ab"},
      {"\xA1\xA1"
       "a\xA1\xA1"
       "b \xA1\xA1",
       "a\xA1\xA1"
       "b",
       "ab"},
      {"\ta\r\n", "\ta\r\n", "\ta\r\n"},
      {"   ", "", ""},
      {"", "", ""},
      // "\xB0\xA1" is one character: the 0xA1 0xA1 that follows it in the bytes is not a space.
      {"\xB0\xA1\xA1", "\xB0\xA1\xA1", "\xB0\xA1\xA1"},
      {"\xB0\xA1\xA1\xA1 ", "\xB0\xA1", "\xB0\xA1"},
      // A space right after a lead byte is that character's second byte.
      {"\xB0 x", "\xB0 x", "\xB0 x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(RemoveSpaces(c.text), c.withoutSpaces) << c.text;
  }
}

// A separator closes the piece before it, so "a;b;;" gives "a", "b" and one empty piece, and ";"
// alone gives a single empty piece. An empty separator leaves the text whole, and matching is
// case-sensitive.
TEST(TextPrimitivesTest, SplitKeepsInnerEmptyPiecesButNotATrailingOne) {
  struct Case {
    std::string text;
    std::string separator;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"", ";", {}},
      {"a", ";", {"a"}},
      {"a;b", ";", {"a", "b"}},
      {";a", ";", {"", "a"}},
      {"a;;b", ";", {"a", "", "b"}},
      {"a;", ";", {"a"}},
      {";", ";", {""}},
      {"a;b;;", ";", {"a", "b", ""}},
      {"a; b; c", "; ", {"a", "b", "c"}},
      {"a\r\nb\r\n\r\n", "\r\n", {"a", "b", ""}},
      {"a;b", "", {"a;b"}},
      // "\xB0;" is one character, so its ";" does not separate.
      {"\xB0;x;y", ";", {"\xB0;x", "y"}},
      {"a;B", "b", {"a;B"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Split(c.text, c.separator), c.pieces) << c.text;
    // Views are copied into strings because the two vector types cannot be compared directly.
    const std::vector<std::string_view> views = SplitViews(c.text, c.separator);
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.pieces) << c.text;
  }
}

TEST(TextPrimitivesTest, LowerCaseLeavesDoubleByteCharactersAlone) {
  EXPECT_EQ(LowerCase("HTTP://Host.A/Z"), "http://host.a/z");
  // B0 41 is one character, so its "A" byte stays and the "B" after it is lowered.
  EXPECT_EQ(LowerCase("\xB0"
                      "AB\xC4\xE3"),
            "\xB0"
            "Ab\xC4\xE3");
  // These are the ASCII neighbours just outside A-Z and a-z, which catch a range check that is off
  // by one.
  EXPECT_EQ(LowerCase("@[`{"), "@[`{");
}

TEST(TextPrimitivesTest, TextOfBytesStopsAtTheFirstZero) {
  // The explicit length 5 carries the zero and "cd" into the input, so the cut is made by
  // TextOfBytes.
  EXPECT_EQ(TextOfBytes(Bytes("ab\0cd", 5)), "ab");
  EXPECT_EQ(TextOfBytes(Bytes("\0x", 2)), "");
  EXPECT_EQ(TextOfBytes("abc"), "abc");
  EXPECT_EQ(TextOfBytes(""), "");
}

}  // namespace
}  // namespace pictavo
