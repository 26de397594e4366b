// The numbered names a picture takes beside a file of its name.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "web/transfer/files/free_name.h"

namespace pictavo {
namespace {

TEST(FreeNameTest, NumberGoesBeforeTheFirstDotOfTheFileName) {
  struct Case {
    const char* path;
    int number;
    const char* expected;
  };
  const Case cases[] = {
      {"x\\a.jpg", 1, "x\\a(1).jpg"},
      {"x/a.jpg", 12, "x/a(12).jpg"},
      {"c:\\dir.v2\\a.tar.gz", 3, "c:\\dir.v2\\a(3).tar.gz"},
      {"d/noext", 2, "d/noext(2)"},
      {"plain.jpg", 99, "plain(99).jpg"},
      // UTF-8: "图" (E5 9B BE) right before a separator, in a folder with a dot in its name.
      {"c:\\x.y\\\xE5\x9B\xBE\\a.jpg", 1, "c:\\x.y\\\xE5\x9B\xBE\\a(1).jpg"},
      {"\xEC\x95\x84/\xF0\x9F\x98\x80.jpg", 2, "\xEC\x95\x84/\xF0\x9F\x98\x80(2).jpg"},
      // "转载（1）.jpg"
      {"\xE8\xBD\xAC\xE8\xBD\xBD\xEF\xBC\x88"
       "1\xEF\xBC\x89.jpg",
       1,
       "\xE8\xBD\xAC\xE8\xBD\xBD\xEF\xBC\x88"
       "1\xEF\xBC\x89(1).jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberedName(c.path, c.number), c.expected) << c.path;
  }
}

TEST(FreeNameTest, CountsUpToNinetyNine) {
  std::set<std::string> existing = {"x/a(1).jpg", "x/a(2).jpg"};
  auto exists = [&](const std::string& name) { return existing.count(name) > 0; };
  EXPECT_EQ(FindFreeName("x/a.jpg", exists), "x/a(3).jpg");
  for (int i = 1; i <= 99; ++i) existing.insert(NumberedName("x/a.jpg", i));
  EXPECT_FALSE(FindFreeName("x/a.jpg", exists));
}

}  // namespace
}  // namespace pictavo
