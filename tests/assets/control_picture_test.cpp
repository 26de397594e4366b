// Checks controls.bmp from its bytes: the bitmap headers, the keyed cell layout
// the control painters cut from, and the states each cell shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "tests/assets/asset_test_support.h"

namespace pictavo::asset_test {
namespace {

Image ReadBmp24(const Bytes& file) {
  Image img;
  img.width = LeSigned32(file, 18);
  img.height = LeSigned32(file, 22);
  const std::size_t stride = (static_cast<std::size_t>(img.width) * 3 + 3) & ~std::size_t{3};
  for (int y = 0; y < img.height; ++y) {
    std::size_t row = 54 + static_cast<std::size_t>(img.height - 1 - y) * stride;  // bottom-up
    for (int x = 0; x < img.width; ++x) {
      std::size_t at = row + static_cast<std::size_t>(x) * 3;
      img.px.push_back({file.at(at + 2), file.at(at + 1), file.at(at), 255});
    }
  }
  return img;
}

TEST(ControlPicture, HeadersDescribeA160By55BottomUp24BitBitmap) {
  Bytes file = ReadAsset("controls.bmp");
  ASSERT_EQ(file.size(), 26454u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(Le32(file, 2), 26454u);
  EXPECT_EQ(Le32(file, 6), 0u);
  EXPECT_EQ(Le32(file, 10), 54u);
  EXPECT_EQ(Le32(file, 14), 40u);
  EXPECT_EQ(LeSigned32(file, 18), 160);
  EXPECT_EQ(LeSigned32(file, 22), 55);  // positive: bottom-up
  EXPECT_EQ(Le16(file, 26), 1u);
  EXPECT_EQ(Le16(file, 28), 24u);
  EXPECT_EQ(Le32(file, 30), 0u);  // BI_RGB
  EXPECT_EQ(Le32(file, 46), 0u);  // no colour table
}

TEST(ControlPicture, KeyColourSurroundsTheCells) {
  Bytes file = ReadAsset("controls.bmp");
  ASSERT_EQ(file.size(), 26454u);
  Image img = ReadBmp24(file);
  const Box cells[] = {{0, 0, 160, 23}, {0, 25, 120, 15}, {0, 40, 120, 15}};
  for (int y = 0; y < 55; ++y)
    for (int x = 0; x < 160; ++x) {
      bool inCell = std::any_of(std::begin(cells), std::end(cells), [&](const Box& b) { return b.Holds(x, y); });
      if (!inCell) ASSERT_TRUE(IsKey(img.At(x, y))) << x << "," << y;
    }
  // the middle of every cell is drawn, not key
  for (int n = 0; n < 4; ++n) EXPECT_FALSE(IsKey(img.At(40 * n + 20, 11))) << "face " << n;
  for (int n = 0; n < 8; ++n) {
    EXPECT_FALSE(IsKey(img.At(15 * n + 7, 32))) << "check box " << n;
    EXPECT_FALSE(IsKey(img.At(15 * n + 7, 47))) << "radio " << n;
  }
  // push-button faces are copied whole, so none of their pixels may be key
  EXPECT_EQ(CountIn(img, {0, 0, 160, 23}, IsKey), 0);
}

TEST(ControlPicture, CellsShowTheirStates) {
  Bytes file = ReadAsset("controls.bmp");
  ASSERT_EQ(file.size(), 26454u);
  Image img = ReadBmp24(file);
  // faces: normal and disabled pale grey-white, hot and pressed light blue, pressed darker
  auto centre = [&](int n) { return img.At(40 * n + 20, 11); };
  for (int n : {0, 3}) {
    EXPECT_GE(std::min({centre(n).r, centre(n).g, centre(n).b}), 200) << n;
    EXPECT_LE(std::abs(centre(n).r - centre(n).b), 12) << n;
  }
  for (int n : {1, 2}) EXPECT_GT(centre(n).b, centre(n).r + 15) << n;
  EXPECT_LT(centre(2).r + centre(2).g, centre(1).r + centre(1).g);
  EXPECT_GT(CountIn(img, {41, 0, 38, 23}, IsBlue), 0) << "hot face has no blue outline";

  auto grey = [](const Rgba& p) {
    return p.r < 190 && std::abs(p.r - p.g) < 12 && std::abs(p.g - p.b) < 12 && !IsKey(p);
  };
  for (int y0 : {25, 40}) {
    for (int n = 0; n < 8; ++n) {
      SCOPED_TRACE(testing::Message() << (y0 == 25 ? "check box " : "radio ") << n);
      Box inner{15 * n + 3, y0 + 3, 9, 9};
      int green = CountIn(img, inner, IsGreen);
      if (n < 4) {
        EXPECT_EQ(green, 0) << "unchecked cell shows a mark";
      } else if (n < 7) {
        EXPECT_GT(green, 4) << "checked cell has no green mark";
      } else {
        EXPECT_EQ(green, 0) << "disabled mark is not grey";
        EXPECT_GT(CountIn(img, inner, grey), 4);
      }
    }
  }
}

}  // namespace
}  // namespace pictavo::asset_test
