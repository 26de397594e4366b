#include <gtest/gtest.h>

#include <string>

#include "web/text/gbk_wide.h"
#include "web/text/utf8_to_gbk.h"

// Runs under a Chinese and an English system code page: none of the results may change.
namespace pictavo {
namespace {

TEST(Utf8ToGbkTest, ReencodesUtf8AsGbk) {
  const struct {
    const char* name;
    Bytes utf8;
    Bytes gbk;
  } cases[] = {
      {"chinese", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
      {"empty", "", ""},
      {"ascii with a zero byte", Bytes("a\0b", 3), Bytes("a\0b", 3)},
      {"full-width space", "\xE3\x80\x80", "\xA1\xA1"},
      {"a GBK character with an ASCII second byte", "\xE4\xB8\x82", "\x81\x40"},
      {"character GBK lacks becomes the default character", "a\xE0\xB8\x81" "b", "a?b"},
      {"malformed UTF-8", "a\xFF" "b", "a?b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.name;
}

TEST(GbkWideTest, ConvertsWithCodePage936) {
  const struct {
    std::string gbk;
    std::wstring wide;
  } cases[] = {
      {"\xD6\xD0\xCE\xC4", L"\u4E2D\u6587"},
      {"\xC5\xF6\xC5\xF6\xD4\xCB\xC6\xF8", L"\u78B0\u78B0\u8FD0\u6C14"},
      {"abc \xA1\xA1", L"abc \u3000"},
      {"\x81\x40", L"\u4E02"},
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
        if (++differ <= 5) ADD_FAILURE() << std::hex << lead << " " << trail << " gives " << wide.size() << " characters";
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

TEST(GbkWideTest, CharactersGbkLacksBecomeTheDefaultCharacter) {
  EXPECT_EQ(WideToGbk(L"a\u0E01b"), "a?b");
}

}  // namespace
}  // namespace pictavo
