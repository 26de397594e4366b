#include <gtest/gtest.h>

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
      {"character GBK lacks becomes the default character",
       "a\xE0\xB8\x81"
       "b",
       "a?b"},
      {"malformed UTF-8",
       "a\xFF"
       "b",
       "a?b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.name;
}

}  // namespace
}  // namespace pictavo
