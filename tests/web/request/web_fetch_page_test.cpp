// The page fetch the program's pages use against a loopback server: a page whole or a
// failure, never part of one, within its time limits and redirect bound.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/web/request/web_fetch_test_support.h"
#include "web/request/web_fetch.h"

namespace pictavo::testing {
namespace {

TEST(WebFetchPage, AnAddressRedirectingToItselfIsAskedABoundedNumberOfTimes) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Listening());
  // Gives up by itself after a while, so that a client that follows for ever still ends.
  std::atomic<int> asked{0};
  server.SetFallback(
      [&](const RecordedRequest&) { return ++asked <= 50 ? Reply::Status(302, "Location: /self\r\n") : Ok("looped"); });
  EXPECT_EQ(WebFetchPage(server.Url("/self")), std::nullopt);
  EXPECT_EQ(server.RequestsFor("/self").size(), static_cast<std::size_t>(kMaxPageRedirects + 1));
}

TEST(WebFetchPage, ErrorsAndSilenceFailAndAnEmptyPageDoesNot) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Listening());
  server.Route("/empty", Ok(""));
  server.Route("/moved", Reply::Status(301, "Location: /empty\r\n"));
  server.Route("/broken", Reply::Status(500, "", "oops"));
  EXPECT_EQ(WebFetchPage(server.Url("/empty")), std::string());
  EXPECT_EQ(WebFetchPage(server.Url("/moved")), std::string());
  EXPECT_EQ(WebFetchPage(server.Url("/missing")), std::nullopt);
  EXPECT_EQ(WebFetchPageBytes(server.Url("/broken")), std::nullopt);
  int port = 0;
  {
    LoopbackHttpServer gone;
    port = gone.Port();
  }
  EXPECT_EQ(WebFetchPage("http://127.0.0.1:" + std::to_string(port) + "/gone"), std::nullopt);
}

// A server that accepts and never answers, or sends part of a body and falls silent, ends
// the fetch as failed once the limit the caller set has passed (the program's is 30 s);
// the next fetch is not held up by it.
TEST(WebFetchPage, ASilentServerFailsOnceTheTimeLimitHasPassed) {
  using namespace std::chrono_literals;
  const WebTimeLimits limits{.connect = 2s, .send = 2s, .receive = 300ms};
  LoopbackHttpServer server;
  ASSERT_TRUE(server.Listening());
  server.Route("/silent", Reply::Stall());
  server.Route("/falls-silent", Reply::File(std::string(5000, 'p')).HoldAfter(1000));
  server.Route("/page", Ok("page"));

  EXPECT_EQ(WebFetchPage(server.Url("/silent"), limits), std::nullopt);
  EXPECT_EQ(WebFetchPageBytes(server.Url("/silent"), limits), std::nullopt);
  EXPECT_EQ(WebFetchPageBytes(server.Url("/falls-silent"), limits), std::nullopt);
  // The general engine gives what arrived before the silence: nothing here.
  EXPECT_EQ(WebFetch(server.Url("/silent"), {.timeLimits = limits}), "");
  EXPECT_EQ(WebFetchPage(server.Url("/page"), limits), "page");
  EXPECT_EQ(server.RequestsFor("/silent").size(), 3u);
}

// Wine's WinINet ends a chunked body cut before its last chunk as it ends a whole one (the
// read succeeds with 0 bytes); a platform that notices reports a failed read, which the
// scripted engine tests cover.
TEST(WebFetchPage, ABodyShorterThanAnnouncedIsAFailedFetch) {
  const std::string page(5000, 'p');
  struct Case {
    const char* name;
    std::string head, body;
    bool whole;
  };
  const std::vector<Case> cases = {
      {"announced", "Content-Length: 5000\r\n", page, true},
      {"cut short of its length", "Content-Length: 5000\r\n", page.substr(0, 2000), false},
      {"chunked", "Transfer-Encoding: chunked\r\n", "1388\r\n" + page + "\r\n0\r\n\r\n", true},
      // Chunked framing decides the end when a Content-Length comes along, as browsers take it.
      {"chunked with a length too", "Content-Length: 9000\r\nTransfer-Encoding: chunked\r\n",
       "1388\r\n" + page + "\r\n0\r\n\r\n", true},
      {"ending when the server closes", "", page, true},
  };
  LoopbackHttpServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Route("/cut", Reply::Raw("HTTP/1.1 200 OK\r\n" + c.head + "Connection: close\r\n\r\n" + c.body));
    const auto text = WebFetchPage(server.Url("/cut"));
    const auto bytes = WebFetchPageBytes(server.Url("/cut"));
    if (c.whole) {
      EXPECT_TRUE(text == page && bytes == page) << (text ? text->size() : 0);
    } else {
      EXPECT_FALSE(text.has_value()) << text->size() << " bytes";
      EXPECT_FALSE(bytes.has_value()) << bytes->size() << " bytes";
    }
  }
}

// Long cookie lines make a 20 KB head, far past the first header buffer: the status, the
// redirect and the charset named at its end are still read.
TEST(WebFetchPage, ALongHeadStillGivesStatusRedirectAndCharset) {
  std::string cookies;
  for (int i = 0; i < 8; ++i)
    cookies += "Set-Cookie: c" + std::to_string(i) + "=" + std::string(2500, 'v') + "; path=/head\r\n";
  LoopbackHttpServer server;
  server.Route("/head/from", Reply::Status(302, cookies + "Location: /head/to\r\n"));
  server.Route("/head/to", Ok(kUtf8Chinese, {cookies + "Content-Type: text/html; charset=utf-8"}));
  EXPECT_EQ(WebFetchPage(server.Url("/head/from")), kGbkChinese);
  EXPECT_EQ(WebFetchPageBytes(server.Url("/head/to")), kGbkChinese);
}

}  // namespace
}  // namespace pictavo::testing
