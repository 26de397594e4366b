#include "app/settings/background_choice.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pictavo {
namespace {

using namespace std::string_literals;

TEST(BackgroundChoice, StartUpRestoresFromTheStoredValue) {
  struct Case {
    std::string value;
    BackgroundChoice expected;
  };
  const Case cases[] = {
      {"", BuiltinBackground::Summer},
      {"1", BuiltinBackground::Spring},
      {"2", BuiltinBackground::Summer},
      {"3", BuiltinBackground::Autumn},
      {"4", BuiltinBackground::Winter},
      // Byte for byte: anything else is a file path, even when it looks like a number.
      {"5", BackgroundFile{"5"}},
      {"0", BackgroundFile{"0"}},
      {" 1", BackgroundFile{" 1"}},
      {"1 ", BackgroundFile{"1 "}},
      {"01", BackgroundFile{"01"}},
      {"1\0"s, BackgroundFile{"1\0"s}},
      {"C:\\pictures\\sky.jpg", BackgroundFile{"C:\\pictures\\sky.jpg"}},
      // "D:\图片\秋天.bmp" in GBK
      {"D:\\\xCD\xBC\xC6\xAC\\\xC7\xEF\xCC\xEC.bmp", BackgroundFile{"D:\\\xCD\xBC\xC6\xAC\\\xC7\xEF\xCC\xEC.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value \"" + c.value + "\"");
    EXPECT_EQ(ChoiceFromStoredValue(c.value), c.expected);
  }
}

TEST(BackgroundChoice, EachMenuChoiceIsRestoredAsItself) {
  std::set<std::string> values;
  for (const BuiltinBackground picture :
       {BuiltinBackground::Spring, BuiltinBackground::Summer, BuiltinBackground::Autumn, BuiltinBackground::Winter}) {
    const std::string value = StoredValueFor(picture);
    values.insert(value);
    EXPECT_EQ(ChoiceFromStoredValue(value), BackgroundChoice(picture)) << value;
  }
  EXPECT_EQ(values, (std::set<std::string>{"1", "2", "3", "4"}));

  const BackgroundFile custom{"C:\\Users\\me\\\xCD\xBC\xC6\xAC.jpg"};
  EXPECT_EQ(StoredValueFor(custom), custom.path);
  EXPECT_EQ(ChoiceFromStoredValue(StoredValueFor(custom)), BackgroundChoice(custom));
}

TEST(BackgroundChoice, PathsGbkLacksTravelEscapedAsAscii) {
  struct Case {
    std::string utf8;
    std::string stored;
  };
  const Case cases[] = {
      // "C:\한글 Größe 😀.jpg"
      {"C:\\\xED\x95\x9C\xEA\xB8\x80 Gr\xC3\xB6\xC3\x9F"
       "e \xF0\x9F\x98\x80\\b.jpg",
       "utf-8:C:\\%ED%95%9C%EA%B8%80 Gr%C3%B6%C3%9F"
       "e %F0%9F%98%80\\b.jpg"},
      {"D:\\100%\\x.bmp", "utf-8:D:\\100%25\\x.bmp"},
      {"a\tb\x7F", "utf-8:a%09b%7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(EscapedUtf8Path(c.utf8), c.stored);
    EXPECT_TRUE(IsEscapedUtf8Path(c.stored));
    EXPECT_EQ(UnescapedUtf8Path(c.stored), c.utf8);
    // The start takes it as a file, as any other path.
    EXPECT_EQ(ChoiceFromStoredValue(c.stored), BackgroundChoice(BackgroundFile{c.stored}));
  }
  // Lower-case digits come back too; broken escapes and plain paths give nothing.
  EXPECT_EQ(UnescapedUtf8Path("utf-8:%c3%b6"), "\xC3\xB6");
  for (const char* broken : {"utf-8:%", "utf-8:%4", "utf-8:%G0", "utf-8:", "C:\\utf-8:x", "UTF-8:x"}) {
    EXPECT_EQ(UnescapedUtf8Path(broken), std::nullopt) << broken;
  }
  EXPECT_FALSE(IsEscapedUtf8Path("D:\\\xCD\xBC\xC6\xAC.jpg"));
}

}  // namespace
}  // namespace pictavo
