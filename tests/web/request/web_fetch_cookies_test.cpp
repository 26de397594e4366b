// The caller's own cookies, the ones the server sets, and the platform's cookie jar.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/web/request/web_fetch_test_support.h"
#include "web/request/web_fetch.h"

namespace pictavo::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(WebFetchWire, OwnCookiesAreSentAndMergedWithTheReceivedOnes) {
  LoopbackHttpServer server;
  server.Route("/c", Ok("c", {"Set-Cookie: b=3; path=/", "Set-Cookie: c=4; path=/", "Set-Cookie: a=deleted; path=/"}));
  std::string cookies = "a=1; b=2; d=5";
  std::string received;

  WebFetch(server.Url("/c"), {.sendCookies = &cookies, .receivedCookies = &received});

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(HeaderValues(requests[0], "Cookie"), ElementsAre("a=1; b=2; d=5"));
  EXPECT_EQ(cookies, "b=3; c=4; d=5");
  EXPECT_EQ(received, "b=3;c=4;a=deleted");
}

TEST(WebFetchWire, ReceivedCookiesKeepTheirSpacesWithoutOwnCookies) {
  LoopbackHttpServer server;
  // Scoped to a path of their own: the platform's jar is shared by every loopback port.
  server.Route("/rc/c", Ok("c", {"Set-Cookie: a=1; path=/rc", "Set-Cookie: c=3", "Set-Cookie: b=2; path=/rc"}));
  std::string received = "stale";
  WebFetch(server.Url("/rc/c"), {.receivedCookies = &received});
  EXPECT_EQ(received, "a=1; ; b=2");  // "c=3" has no ";" and contributes an empty item
}

// An empty own-cookie variable still switches the platform's cookie handling off: what the
// server sets then is neither stored nor sent back by WinINet. Without it, WinINet keeps
// and returns cookies itself.
TEST(WebFetchWire, PresentOwnCookiesSwitchThePlatformCookieJarOff) {
  LoopbackHttpServer server;
  server.SetFallback([](const RecordedRequest& r) {
    if (r.target == "/jar/own") return Ok("", {"Set-Cookie: own=1; path=/jar"});
    if (r.target == "/jar/platform") return Ok("", {"Set-Cookie: platform=1; path=/jar"});
    return Ok("");
  });
  std::string cookies;
  WebFetch(server.Url("/jar/own"), {.sendCookies = &cookies});
  EXPECT_EQ(cookies, "own=1");
  WebFetch(server.Url("/jar/after-own"));
  WebFetch(server.Url("/jar/platform"));
  WebFetch(server.Url("/jar/after-platform"));
  std::string mine = "mine=1";
  WebFetch(server.Url("/jar/own-again"), {.sendCookies = &mine});

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_THAT(HeaderValues(requests[1], "Cookie"), Not(Contains(HasSubstr("own=1"))));
  EXPECT_THAT(HeaderValues(requests[3], "Cookie"), ElementsAre(HasSubstr("platform=1")));
  // With own cookies, only those are sent, not the platform's.
  EXPECT_THAT(HeaderValues(requests[4], "Cookie"), ElementsAre("mine=1"));
}

}  // namespace
}  // namespace pictavo::testing
