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

}  // namespace
}  // namespace pictavo
