#include "app/download/folder_name.h"

#include <gtest/gtest.h>

namespace pictavo {
namespace {

const std::string kCute = "\xBF\xC9\xB0\xAE";  // 可爱
const std::string kYun = "\xB9\x5C";           // 運: its trail byte is a backslash
const std::string kTou = "\xEE\x5E";           // 頭: trail byte '^'

TEST(FolderNameOf, KeepsTheBytesOutsidePrintableAscii) {
  const struct {
    std::string title;
    std::string expected;
  } cases[] = {
      {kCute + " Girl 2012", kCute},
      {"Cool Boys 2012", ""},
      {"\xA3\xDB" + kCute + "\xA3\xDD(12)", "\xA3\xDB" + kCute + "\xA3\xDD"},  // full-width brackets stay
      {kYun + kCute, "\xB9" + kCute},          // a trail byte in the ASCII range is dropped
      {"a\tb\x01" + kCute, "\t\x01" + kCute},  // control bytes are outside the range too
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FolderNameOf(c.title), c.expected) << c.title;
}

TEST(MakeValidFolderName, HostileTitlesBecomeOneValidNameInsideTheFolder) {
  const struct {
    std::string title;
    std::string expected;
  } cases[] = {
      {"..\\..\\x", ".._.._x"},
      {"../../etc", ".._.._etc"},
      {"a/b", "a_b"},
      {"C:\\Windows", "C__Windows"},
      {"what? <yes> \"no\" a|b *", "what_ _yes_ _no_ a_b _"},
      {"..", ""},
      {"...", ""},
      {"name. . .", "name"},
      {"trailing  ", "trailing"},
      {"CON", "CON_"},
      {"con", "con_"},
      {"NUL.txt", "NUL_.txt"},
      {"COM1", "COM1_"},
      {"LPT9.jpg", "LPT9_.jpg"},
      {"CONSOLE", "CONSOLE"},
      {"COM0", "COM0"},
      {"tab\there\x01\x1F", "tabhere"},
      {kCute + "\xB9", kCute},               // a lead byte at the end, without its trail byte
      {"\xB9" + kCute, "\xB9\xBF\xC9\xB0"},  // re-paired with the next bytes; the last lead has no trail
      {"\xFF" + kCute, kCute},               // not a GBK byte at all
      {kYun + kTou + " " + kCute, kYun + kTou + " " + kCute},  // trail bytes '\' and '^' stay inside their characters
      {"  leading kept", "  leading kept"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeValidFolderName(c.title), c.expected) << c.title;
}

TEST(MakeValidFolderName, BatchNameOfATitleWithAsciiTrailBytesIsStillValid) {
  // 運頭 + ASCII: the byte rule keeps only the lead bytes, which then pair with each other.
  const std::string name = MakeValidFolderName(FolderNameOf(kYun + kTou + "ab" + kCute));
  EXPECT_EQ(name, "\xB9\xEE" + kCute);
  const std::string orphan = MakeValidFolderName(FolderNameOf(kCute + kYun + "z"));
  EXPECT_EQ(orphan, kCute);  // the lone lead byte left at the end is dropped
}

TEST(BatchFolderName, NeverLeavesASetInTheProgramFolder) {
  const struct {
    std::string title;
    std::string expected;
  } cases[] = {
      {kCute + " Girl 2012", kCute},  // the non-ASCII bytes wherever they give a name
      {"Girls 2012", "Girls 2012"},   // ASCII alone: the title made valid
      {"a/b: c?", "a_b_ c_"},          {"CON", "CON_"},
      {"...", kUnnamedSetFolder},      {"\tGirls", "Girls"},  // a control byte alone is no name
      {"\x01\x02", kUnnamedSetFolder}, {"", kUnnamedSetFolder},
  };
  for (const auto& c : cases) EXPECT_EQ(BatchFolderName(c.title), c.expected) << c.title;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(FitFolderName, CutsAtWholeCharactersWithinTheRoomAndTheNameLimit) {
  const std::string chinese = Repeat(kCute, 150);  // 300 characters, 600 bytes
  const std::string ascii = Repeat("abcdefghij", 30);
  const struct {
    const char* name;
    std::string folder;
    long long room;
    std::string expected;
  } cases[] = {
      {"fits", kCute, 100, kCute},
      {"chinese, room 165", chinese, 165, chinese.substr(0, 330)},
      {"chinese, odd room", chinese, 7, Repeat(kCute, 8)},  // raised to 16, whole characters
      {"chinese, no room", chinese, -400, Repeat(kCute, 8)},
      {"chinese, room past the name limit", chinese, 1000, chinese.substr(0, 510)},
      {"ascii, room 212", ascii, 212, ascii.substr(0, 212)},
      {"ascii, room past the name limit", ascii, 300, ascii.substr(0, 255)},
      {"mixed, a cut inside a character moves before it", "a" + chinese, 20, "a" + chinese.substr(0, 38)},
      {"trailing dots and spaces after the cut go", Repeat("x", 14) + " .." + kCute, 16, Repeat("x", 14)},
      {"a device name after the cut is renamed", "NUL" + Repeat(" ", 20) + "x", 16, "NUL_"},
      {"nothing left after the cut", Repeat(" ", 20) + "x", 16, kUnnamedSetFolder},
      {"invalid characters are made valid first", "a/b", 100, "a_b"},
      {"empty", "", 100, kUnnamedSetFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fitted = FitFolderName(c.folder, c.room);
    EXPECT_EQ(fitted, c.expected);
    EXPECT_LE(GbkCharacterCount(fitted), kLongestFolderName);
    EXPECT_EQ(MakeValidFolderName(fitted), fitted);
  }
}

TEST(GbkCharacterCount, CountsDoubleByteCharactersOnce) {
  EXPECT_EQ(GbkCharacterCount(""), 0u);
  EXPECT_EQ(GbkCharacterCount(kCute + "ab" + kYun), 5u);  // 運's trail byte is ASCII but belongs to it
  EXPECT_EQ(GbkCharacterCount("\x80"
                              "a"),
            2u);  // the euro sign is one byte
}

TEST(PictureFileName, NumbersTheFile) {
  EXPECT_EQ(PictureFileName(3),
            "\xD7\xAA\xD4\xD8\xD7\xA2\xC3\xF7\xB3\xF6\xB4\xA6QQ\xA3\xBA"
            "4827163950\xA3\xA8"
            "3\xA3\xA9.jpg");
  EXPECT_EQ(PictureFileName(12).substr(PictureFileName(12).size() - 8), "12\xA3\xA9.jpg");
}

}  // namespace
}  // namespace pictavo
