#include "web/text/cookies.h"

#include <gtest/gtest.h>

#include <string>

#include "web/text/join_unique.h"

namespace pictavo {
namespace {

TEST(CookiesTest, CookieNameIsTheTrimmedTextBeforeTheFirstEquals) {
  EXPECT_EQ(CookieName("a=1"), "a");
  // Only the first equals sign splits, so "x=y" belongs to the value.
  EXPECT_EQ(CookieName(" sid =x=y"), "sid");
  EXPECT_EQ(CookieName("flag"), "flag");
  EXPECT_EQ(CookieName("=v"), "");
}

TEST(CookiesTest, MergeCookies) {
  struct Case {
    const char* name;
    std::string cookies;
    std::string received;
    std::string mergedCookies;
    std::string receivedAfter;
  };
  // In the first row received cookies lead and b=3 displaces b=2, leaving a=1 to follow. The
  // received text itself comes back without spaces as "b=3;c=4".
  const Case cases[] = {
      {"received replaces, old ones follow", "a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3;c=4"},
      {"deleted cookie disappears", "a=1; b=2", "b=deleted", "a=1", "b=deleted"},
      {"both empty", "", "", "", ""},
      {"nothing received", "a=1; b=2", "", "a=1; b=2", ""},
      {"nothing kept", "", "x=1", "x=1", "x=1"},
      {"names compare exactly", "A=1", "a=2", "a=2; A=1", "a=2"},
      {"first of two old cookies with one name", "a=1; a=2", "", "a=1", ""},
      {"identical received items once", "", "a=1; a=1", "a=1", "a=1;a=1"},
      {"values lose their spaces", "a=x y", "b=1 2", "b=12; a=xy", "b=12"},
      {"deleted old cookie is dropped too", "a=deleted; b=2", "", "b=2", ""},
  };
  for (const Case& c : cases) {
    // The call rewrites both strings, so it works on copies of the const row.
    std::string cookies = c.cookies;
    std::string received = c.received;
    const std::string result = MergeCookies(cookies, received);
    EXPECT_EQ(cookies, c.mergedCookies) << c.name;
    EXPECT_EQ(result, c.mergedCookies) << c.name;
    EXPECT_EQ(received, c.receivedAfter) << c.name;
  }
}

TEST(CookiesTest, JoinUniqueKeepsFirstOccurrences) {
  const struct {
    std::string text;
    std::string separator;
    std::string joined;
  } cases[] = {
      {"a;b;a", ";", "a;b"}, {"x; y; x; z", "; ", "x; y; z"}, {"a;;b;;", ";", "a;;b"}, {"a;", ";", "a"}, {"", ";", ""},
      {"a;A", ";", "a;A"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinUnique(c.text, c.separator), c.joined) << c.text;
}

}  // namespace
}  // namespace pictavo
