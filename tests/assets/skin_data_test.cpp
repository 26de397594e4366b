// Checks skin.she from its bytes: the layout our skin library reads and colours
// that keep menu text readable.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/assets/asset_test_support.h"

namespace pictavo::asset_test {
namespace {

TEST(SkinData, IsVersionOneWithReadableColours) {
  Bytes file = ReadAsset("skin.she");
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), ".SHE");
  EXPECT_EQ(file[4], 1);
  const std::size_t count = file[5];
  EXPECT_GE(count, 6u);
  EXPECT_EQ(Le16(file, 6), 0u);
  ASSERT_EQ(file.size(), 64u);
  ASSERT_LE(8 + 4 * count, file.size());
  std::vector<std::uint32_t> colours;
  for (std::size_t i = 0; i < count; ++i) {
    colours.push_back(Le32(file, 8 + 4 * i));
    EXPECT_EQ(colours.back() >> 24, 0u) << "colour " << i << " is no COLORREF";
  }
  EXPECT_TRUE(std::all_of(file.begin() + 8 + 4 * count, file.end(), [](std::uint8_t b) { return b == 0; }))
      << "reserved bytes are not zero";
  // text on its background, in both menu states, must be readable
  auto luma = [](std::uint32_t c) { return 0.299 * (c & 0xFF) + 0.587 * (c >> 8 & 0xFF) + 0.114 * (c >> 16 & 0xFF); };
  EXPECT_GT(std::abs(luma(colours[0]) - luma(colours[1])), 120) << "menu text on menu background";
  EXPECT_GT(std::abs(luma(colours[2]) - luma(colours[3])), 70) << "highlight text on highlight";
}

}  // namespace
}  // namespace pictavo::asset_test
