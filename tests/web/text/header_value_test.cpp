#include "web/text/header_value.h"

#include <gtest/gtest.h>

#include <string>

namespace pictavo {
namespace {

TEST(HeaderValueTest, TakesTheTrimmedTextAfterTheFirstColon) {
  const std::pair<std::string, std::string> cases[] = {
      {"Location: http://a/b", "http://a/b"},
      {"Content-Type:text/html  ", "text/html"},
      {"Set-Cookie: \xA1\xA1"
       "a=1 ",
       "a=1"},
      {"Empty:", ""},
      {"no colon here", ""},
      {"", ""},
  };
  for (const auto& [line, value] : cases) EXPECT_EQ(HeaderValue(line), value) << line;
}

}  // namespace
}  // namespace pictavo
