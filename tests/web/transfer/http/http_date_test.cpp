// HTTP dates in the three forms servers send, as seconds since 1970 UTC.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "web/transfer/http/http_date.h"

namespace pictavo {
namespace {

TEST(HttpDateTest, ReadsTheThreeFormsAndRefusesTheRest) {
  constexpr int64_t k1994 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT, as `date -d` gives it
  const struct {
    const char* text;
    std::optional<int64_t> seconds;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", k1994},
      {"Sunday, 06-Nov-94 08:49:37 GMT", k1994},
      {"Sun Nov  6 08:49:37 1994", k1994},
      {"Sun Nov 6 08:49:37 1994", k1994},
      {"  Sun, 06 Nov 1994 08:49:37 GMT ", k1994},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Tue, 29 Feb 2028 23:59:59 GMT", 1835481599},
      {"Wed, 01 Mar 2000 00:00:00 GMT", 951868800},      // 2000 is a leap year
      {"Thursday, 01-Jan-37 00:00:00 GMT", 2114380800},  // two digits: this century below 70
      {"Thu, 31 Dec 2099 12:00:00 GMT", 4102401600},
      // Not dates, or not ones a month has.
      {"", std::nullopt},
      {"120", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 CET", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Mon, 29 Feb 1900 00:00:00 GMT", std::nullopt},  // 1900 is not
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 8:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 0994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 19945 08:49:37 GMT", std::nullopt},
      {"Sunday, 06-Nov-1994 08:49:37 GMT", std::nullopt},
      {"Sun Nov  6 08:49:37 94", std::nullopt},
      {"1, 06 Nov 1994 08:49:37 GMT", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseHttpDate(c.text), c.seconds);
  }
}

}  // namespace
}  // namespace pictavo
