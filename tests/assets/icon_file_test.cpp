// Checks the .ico files from their bytes: directory and image blocks agree, and
// each icon shows the picture it should.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/assets/asset_test_support.h"

namespace pictavo::asset_test {
namespace {

struct IconEntry {
  int width, height, colours, planes, bpp;
  std::uint32_t size, offset;
};

struct IconCase {
  const char* file;
  std::size_t totalBytes;
  std::vector<std::pair<int, int>> sizesAndDepths;  // width (= height), bits per pixel
};

// Decodes one image block: the XOR bitmap and, for alpha, either its own alpha
// channel (32 bpp) or the AND mask (1 = transparent).
Image DecodeIconImage(const Bytes& file, const IconEntry& e) {
  Image img;
  img.width = e.width;
  img.height = e.height;
  const std::size_t base = e.offset + 40;
  const std::size_t xorStride = (static_cast<std::size_t>(e.width) * e.bpp / 8 + 3) & ~std::size_t{3};
  const std::size_t andStride = ((static_cast<std::size_t>(e.width) + 31) / 32) * 4;
  const std::size_t andBase = base + xorStride * e.height;
  for (int y = 0; y < e.height; ++y) {
    std::size_t row = static_cast<std::size_t>(e.height - 1 - y);
    for (int x = 0; x < e.width; ++x) {
      std::size_t at = base + row * xorStride + static_cast<std::size_t>(x) * (e.bpp / 8);
      bool masked = file.at(andBase + row * andStride + x / 8) & (0x80 >> (x % 8));
      int alpha = e.bpp == 32 ? file.at(at + 3) : (masked ? 0 : 255);
      img.px.push_back({file.at(at + 2), file.at(at + 1), file.at(at), alpha});
    }
  }
  return img;
}

std::vector<IconEntry> ReadIconDirectory(const Bytes& file) {
  std::vector<IconEntry> entries;
  for (std::uint32_t i = 0; i < Le16(file, 4); ++i) {
    std::size_t at = 6 + 16 * i;
    entries.push_back({file.at(at), file.at(at + 1), file.at(at + 2), static_cast<int>(Le16(file, at + 4)),
                       static_cast<int>(Le16(file, at + 6)), Le32(file, at + 8), Le32(file, at + 12)});
  }
  return entries;
}

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.file; }

class IconFile : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconFile, DirectoryAndImageBlocksAgree) {
  const IconCase& c = GetParam();
  Bytes file = ReadAsset(c.file);
  ASSERT_EQ(file.size(), c.totalBytes);
  EXPECT_EQ(Le16(file, 0), 0u);
  EXPECT_EQ(Le16(file, 2), 1u);  // icon, not cursor
  std::vector<IconEntry> entries = ReadIconDirectory(file);
  ASSERT_EQ(entries.size(), c.sizesAndDepths.size());
  std::size_t expectedOffset = 6 + 16 * entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IconEntry& e = entries[i];
    SCOPED_TRACE(testing::Message() << "entry " << i);
    EXPECT_EQ(e.width, c.sizesAndDepths[i].first);
    EXPECT_EQ(e.height, c.sizesAndDepths[i].first);
    EXPECT_EQ(e.bpp, c.sizesAndDepths[i].second);
    EXPECT_EQ(e.colours, 0);
    EXPECT_EQ(e.planes, 1);
    // blocks follow each other with no gap, the last one ending the file
    EXPECT_EQ(e.offset, expectedOffset);
    expectedOffset += e.size;
    ASSERT_LE(static_cast<std::size_t>(e.offset) + e.size, file.size());
    // the block: BITMAPINFOHEADER with double height, XOR rows and AND rows, each padded to 4 bytes
    EXPECT_EQ(Le32(file, e.offset), 40u);
    EXPECT_EQ(LeSigned32(file, e.offset + 4), e.width);
    EXPECT_EQ(LeSigned32(file, e.offset + 8), 2 * e.height);
    EXPECT_EQ(Le16(file, e.offset + 12), 1u);
    EXPECT_EQ(static_cast<int>(Le16(file, e.offset + 14)), e.bpp);
    EXPECT_EQ(Le32(file, e.offset + 16), 0u);
    std::size_t xorBytes = ((static_cast<std::size_t>(e.width) * e.bpp / 8 + 3) & ~std::size_t{3}) * e.height;
    std::size_t andBytes = ((static_cast<std::size_t>(e.width) + 31) / 32) * 4 * e.height;
    EXPECT_EQ(e.size, 40 + xorBytes + andBytes);
  }
  EXPECT_EQ(expectedOffset, file.size());
}

INSTANTIATE_TEST_SUITE_P(Assets, IconFile,
                         ::testing::Values(IconCase{"default_page.ico", 4286, {{32, 32}}},
                                           IconCase{"page.ico", 4286, {{32, 32}}},
                                           IconCase{"tray.ico", 4150, {{16, 24}, {32, 24}}}),
                         CaseNamedAfterFile());

TEST(IconPictures, DefaultPageIsAWhiteSheetWithAFoldedCorner) {
  Bytes file = ReadAsset("default_page.ico");
  ASSERT_EQ(file.size(), 4286u);
  Image img = DecodeIconImage(file, ReadIconDirectory(file).at(0));
  EXPECT_EQ(img.At(0, 0).a, 0);
  EXPECT_EQ(img.At(31, 0).a, 0);
  for (auto [x, y] : {std::pair{16, 16}, {9, 4}, {10, 27}}) {
    EXPECT_EQ(img.At(x, y).a, 255) << x << "," << y;
    EXPECT_TRUE(IsWhite(img.At(x, y))) << x << "," << y;
  }
  EXPECT_EQ(img.At(26, 3).a, 0) << "the top-right corner is not cut away";
  const Rgba& fold = img.At(22, 7);
  EXPECT_EQ(fold.a, 255);
  EXPECT_FALSE(IsWhite(fold)) << "the fold is not shaded";
  // partly transparent edge pixels: the alpha channel is really used
  EXPECT_GT(CountIn(img, {0, 0, 32, 32}, [](const Rgba& p) { return p.a > 0 && p.a < 255; }), 0);
}

// The page icon and both tray images show the same card: blue, a white portrait in
// the middle, transparent corners.
TEST(IconPictures, PageAndTrayShowABlueCardWithAPortrait) {
  struct Case {
    const char* file;
    std::size_t entry;
  };
  for (const Case& c : {Case{"page.ico", 0}, Case{"tray.ico", 0}, Case{"tray.ico", 1}}) {
    Bytes file = ReadAsset(c.file);
    ASSERT_FALSE(file.empty()) << c.file;
    IconEntry e = ReadIconDirectory(file).at(c.entry);
    Image img = DecodeIconImage(file, e);
    SCOPED_TRACE(testing::Message() << c.file << " entry " << c.entry);
    const int s = e.width;
    EXPECT_EQ(img.At(0, 0).a, 0);
    EXPECT_EQ(img.At(s - 1, s - 1).a, 0);
    const Rgba& head = img.At(s / 2, s * 13 / 32);
    EXPECT_EQ(head.a, 255);
    EXPECT_TRUE(IsWhite(head));
    const Rgba& card = img.At(s * 5 / 32, s / 2);
    EXPECT_EQ(card.a, 255);
    EXPECT_TRUE(IsBlue(card));
    if (e.bpp == 24) {
      // masked pixels must be black, or XOR would change the screen under the icon
      EXPECT_EQ(CountIn(img, {0, 0, s, s}, [](const Rgba& p) { return p.a == 0 && p.r + p.g + p.b != 0; }), 0);
    }
  }
}

}  // namespace
}  // namespace pictavo::asset_test
