/*
 * Checks how ParseSkinData turns a byte buffer into a set of menu colours. The helpers build a
 * buffer from an eight-byte header (magic, version, count, two zero bytes) and four-byte colours,
 * and the tests parse it whole, padded, cut short or with one byte changed. The last test parses a
 * file from the source tree instead, which it finds through an environment variable.
 */
#include "skinlib/skin_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pictavo {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low byte first whatever the host's byte order: 0x00FDFBFA is stored as FA FB FD 00.
void PutColor(Bytes& data, std::uint32_t color) {
  for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<unsigned char>(color >> shift));
}

// Skin data with `count` colours 0x00000101 * (i + 1), padded with zeros to `total`
// bytes when that is longer.
Bytes MakeSkin(unsigned count, std::size_t total = 0, unsigned char version = 1) {
  // The count has a single byte in the header, so it must stay at 255 or below to agree with the
  // colours written after it.
  Bytes data{'.', 'S', 'H', 'E', version, static_cast<unsigned char>(count), 0, 0};
  // The factor makes a colour tell its own position: the sixth is 0x00000606.
  for (unsigned i = 0; i < count; ++i) PutColor(data, 0x00000101u * (i + 1));
  if (data.size() < total) data.resize(total, 0);
  return data;
}

// Takes the buffer by value, so one good buffer can serve many cases unchanged. The index is not
// checked and must lie inside the data.
Bytes WithByte(Bytes data, std::size_t at, unsigned char value) {
  data[at] = value;
  return data;
}

Bytes Truncated(Bytes data, std::size_t size) {
  data.resize(size);
  return data;
}

TEST(SkinData, ReadsTheColoursInTheirOrder) {
  Bytes data{'.', 'S', 'H', 'E', 1, 8, 0, 0};
  const std::uint32_t colors[8] = {0x00FDFBFA, 0x00282420, 0x00D2B30E, 0x00FFFFFF,
                                   0x00ACA096, 0x00E2DCD6, 0x00AAA4A0, 0x00F0F0F0};
  for (std::uint32_t c : colors) PutColor(data, c);
  data.resize(64, 0);

  const auto skin = ParseSkinData(data);
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->menuBackground, 0x00FDFBFAu);
  EXPECT_EQ(skin->menuText, 0x00282420u);
  EXPECT_EQ(skin->highlightBackground, 0x00D2B30Eu);
  EXPECT_EQ(skin->highlightText, 0x00FFFFFFu);
  EXPECT_EQ(skin->border, 0x00ACA096u);
  EXPECT_EQ(skin->separator, 0x00E2DCD6u);
  EXPECT_EQ(skin->disabledText, 0x00AAA4A0u);
  EXPECT_EQ(skin->controlFace, 0x00F0F0F0u);
}

TEST(SkinData, OptionalColoursFollowTheCount) {
  struct Case {
    const char* name;
    Bytes data;
    bool disabledText;
    bool controlFace;
  };
  const Case cases[] = {
      {"six colours, nothing after them", MakeSkin(6), false, false},
      {"seven colours", MakeSkin(7), true, false},
      {"eight colours in the 64-byte file", MakeSkin(8, 64), true, true},
      {"more colours than known, from a later writer", MakeSkin(12, 80), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto skin = ParseSkinData(c.data);
    ASSERT_TRUE(skin);
    // The separator is the sixth colour, index 5, so 0x101 * 6 gives 0x606. It is there in each
    // case, since none has fewer than six.
    EXPECT_EQ(skin->separator, 0x00000606u);
    EXPECT_EQ(skin->disabledText.has_value(), c.disabledText);
    EXPECT_EQ(skin->controlFace.has_value(), c.controlFace);
  }
}

TEST(SkinData, ColoursAreKeptToRgb) {
  // A set high byte would make GDI read the value as a palette colour.
  Bytes data = MakeSkin(8, 64);
  // Offset 8 skips the header and 3 more reaches the high byte of the first colour, which now
  // reads 0x02000101 in the data.
  data[8 + 3] = 0x02;
  const auto skin = ParseSkinData(data);
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->menuBackground, 0x00000101u);
}

TEST(SkinData, RejectsDataItDoesNotUnderstand) {
  const Bytes good = MakeSkin(8, 64);
  struct Case {
    const char* name;
    Bytes data;
  };
  // Each row spoils one thing. Eight colours take 8 + 4 * 8 = 40 bytes, so 39 cuts the last one,
  // and a count of 255 would need 1028 bytes where there are 64.
  const Case cases[] = {
      {"empty", {}},
      {"shorter than the header", Truncated(good, 7)},
      {"header only", Truncated(good, 8)},
      {"magic in the wrong case", WithByte(good, 1, 's')},
      {"magic without the dot", WithByte(good, 0, 'S')},
      {"version 0", WithByte(good, 4, 0)},
      {"version 2", WithByte(good, 4, 2)},
      {"five colours", WithByte(good, 5, 5)},
      {"no colours", WithByte(good, 5, 0)},
      {"last declared colour cut short", Truncated(MakeSkin(8), 8 + 4 * 8 - 1)},
      {"count larger than the data", WithByte(good, 5, 255)},
      {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ParseSkinData(c.data));
  }
}

TEST(SkinData, AcceptsTheSkinTheProgramCarries) {
  const char* root = std::getenv("PICTAVO_SOURCE_DIR");
  // Must come before the path is built, because a std::string cannot be made from a null pointer.
  ASSERT_NE(root, nullptr);
  std::ifstream file(std::string(root) + "/assets/skin.she", std::ios::binary);
  ASSERT_TRUE(file);
  const Bytes data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const auto skin = ParseSkinData(data);
  ASSERT_TRUE(skin);
  EXPECT_TRUE(skin->disabledText && skin->controlFace);
  EXPECT_NE(skin->menuBackground, skin->menuText);
}

}  // namespace
}  // namespace pictavo
