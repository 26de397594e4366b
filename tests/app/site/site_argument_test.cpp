/*
 * Checks how a site given on the command line is turned into an origin or refused. One table sends
 * single values through SiteOriginOf, which yields the origin in a settled form or nothing. The
 * second test passes whole argument lists to SiteChoiceOf, whose result separates three outcomes:
 * no option, a usable origin, or a bad value kept as it was typed.
 */
#include "app/site/site_argument.h"

#include <gtest/gtest.h>

namespace pictavo {
namespace {

TEST(SiteArgument, OnlyAnHttpOrHttpsOriginIsTaken) {
  struct Case {
    const char* value;
    const char* origin;  // nullptr: refused
  };
  const Case cases[] = {
      {"http://127.0.0.1:8931", "http://127.0.0.1:8931"},
      {"http://127.0.0.1:8931/", "http://127.0.0.1:8931"},
      {"http://avatars.example", "http://avatars.example"},
      {"HTTP://Avatars.Example/", "http://Avatars.Example"},
      {"http://localhost:1", "http://localhost:1"},
      {"http://a-b.c:65535", "http://a-b.c:65535"},
      {"https://avatars.example", "https://avatars.example"},
      {"HTTPS://localhost:8443/", "https://localhost:8443"},
      {"https://", nullptr},
      {"https://host/path", nullptr},
      {"https:/host", nullptr},
      {"httpss://host", nullptr},
      {"ftp://avatars.example", nullptr},
      {"avatars.example", nullptr},
      {"http://", nullptr},
      {"http:///", nullptr},
      {"http://host/path", nullptr},
      {"http://host//", nullptr},
      {"http://host?x=1", nullptr},
      {"http://host#top", nullptr},
      {"http://user@host", nullptr},
      {"http://host:", nullptr},
      {"http://host:0", nullptr},
      {"http://host:65536", nullptr},
      {"http://host:123456", nullptr},
      {"http://host:80:81", nullptr},
      {"http://host:8a", nullptr},
      {"http://ho st", nullptr},
      {"http://.host", nullptr},
      {"http://host-", nullptr},
      {"http://[::1]:80", nullptr},
      {" http://host", nullptr},
      {"http://host ", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> origin = SiteOriginOf(c.value);
    // A null expectation must not reach the first comparison, since comparing a std::string with a
    // null char pointer is undefined.
    if (c.origin) {
      EXPECT_EQ(origin, c.origin) << c.value;
    } else {
      EXPECT_EQ(origin, std::nullopt) << c.value;
    }
  }
}

TEST(SiteArgument, FindsTheOptionAmongTheArguments) {
  SiteChoice none = SiteChoiceOf({});
  EXPECT_FALSE(none.origin);
  EXPECT_FALSE(none.bad);
  none = SiteChoiceOf({"--other", "http://x"});
  EXPECT_FALSE(none.origin);
  EXPECT_FALSE(none.bad);

  const SiteChoice good = SiteChoiceOf({"--site", "http://x:1/"});
  EXPECT_EQ(good.origin, "http://x:1");
  EXPECT_FALSE(good.bad);

  const SiteChoice bad = SiteChoiceOf({"--site", "ftp://x"});
  EXPECT_TRUE(bad.bad);
  EXPECT_FALSE(bad.origin);
  EXPECT_EQ(bad.badValue, "ftp://x");

  // An option with nothing after it counts as bad with an empty value, unlike an absent option,
  // which leaves both origin and bad unset.
  const SiteChoice missing = SiteChoiceOf({"--site"});
  EXPECT_TRUE(missing.bad);
  EXPECT_EQ(missing.badValue, "");

  // The last one counts, either way.
  EXPECT_EQ(SiteChoiceOf({"--site", "ftp://x", "--site", "http://y"}).origin, "http://y");
  // A refused last value does not fall back to the good one before it.
  EXPECT_TRUE(SiteChoiceOf({"--site", "http://y", "--site", "ftp://x"}).bad);
}

}  // namespace
}  // namespace pictavo
