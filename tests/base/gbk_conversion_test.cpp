#include <gtest/gtest.h>

#include <string>

#include "base/gbk_wide.h"

// Runs under a Chinese and an English system code page: none of the results may change.
namespace pictavo {
namespace {

TEST(GbkWideTest, ConvertsWithCodePage936) {
  const struct {
    std::string gbk;
    std::wstring wide;
  } cases[] = {
      {"\xD6\xD0\xCE\xC4", L"\u4E2D\u6587"},
      {"\xC5\xF6\xC5\xF6\xD4\xCB\xC6\xF8", L"\u78B0\u78B0\u8FD0\u6C14"},
      {"abc \xA1\xA1", L"abc \u3000"},
      {"\x81\x40", L"\u4E02"},
      // 提示：当前为第1页！
      {"\xCC\xE1\xCA\xBE\xA3\xBA\xB5\xB1\xC7\xB0\xCE\xAA\xB5\xDA"
       "1"
       "\xD2\xB3\xA3\xA1",
       L"\u63D0\u793A\uFF1A\u5F53\u524D\u4E3A\u7B2C1\u9875\uFF01"},
      {"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GbkToWide(c.gbk), c.wide) << c.gbk;
    EXPECT_EQ(WideToGbk(c.wide), c.gbk) << c.gbk;
  }
}

// Every double-byte code of the code page and every ASCII byte: text read from a page and
// written back (a folder name, a file name) must keep its bytes.
TEST(GbkWideTest, EveryCharacterComesBackAsItsOwnBytes) {
  int differ = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
      const std::wstring wide = GbkToWide(gbk);
      if (wide.size() != 1 || WideToGbk(wide) != gbk) {
        if (++differ <= 5)
          ADD_FAILURE() << std::hex << lead << " " << trail << " gives " << wide.size() << " characters";
      }
    }
  }
  EXPECT_EQ(differ, 0);
  for (int byte = 0; byte < 0x80; ++byte) {
    const std::string ascii(1, static_cast<char>(byte));
    EXPECT_EQ(WideToGbk(GbkToWide(ascii)), ascii) << byte;
  }
}

TEST(GbkWideTest, LeadByteAtTheEndBecomesTheDefaultCharacter) {
  EXPECT_EQ(GbkToWide("\xD6\xD0\xCE"), L"\u4E2D?");
  EXPECT_EQ(GbkToWide("\xCE"), L"?");
}

TEST(GbkWideTest, CharactersGbkLacksBecomeTheDefaultCharacter) { EXPECT_EQ(WideToGbk(L"a\u0E01b"), "a?b"); }

}  // namespace
}  // namespace pictavo
