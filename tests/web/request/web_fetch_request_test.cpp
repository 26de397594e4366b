// What the engine puts on the wire for a request: its line, its headers and its body.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/web/request/web_fetch_test_support.h"
#include "web/request/web_fetch.h"

namespace pictavo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Two calls must leave two recorded requests, and the loop holds both to the same expectations, so
// the text and the byte variant are shown to send identical heads.
TEST(WebFetchWire, AddressOnlyGetSendsTheDefaultBlockAndAgentEveryTime) {
  LoopbackHttpServer server;
  server.Route("/a/b.html", Ok("hello"));
  const std::string url = server.Url("/a/b.html");

  EXPECT_EQ(WebFetch(url), "hello");
  EXPECT_EQ(WebFetchBytes(url), "hello");  // never answered from the cache

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const RecordedRequest& r : requests) {
    EXPECT_EQ(RequestLine(r), "GET /a/b.html HTTP/1.1");
    // ElementsAre with one value also fixes the count: a second agent line would fail here.
    EXPECT_THAT(HeaderValues(r, "User-Agent"), ElementsAre(DefaultUserAgent));
    EXPECT_THAT(HeaderValues(r, "Host"), ElementsAre("127.0.0.1:" + std::to_string(server.Port())));
    // EngineLines drops the request line and the lines WinINet may add, such as Host or
    // Connection, so what remains must be exactly these four lines in this order.
    EXPECT_THAT(EngineLines(r), ElementsAre("Referer: " + url, "Accept: */*", "Accept-Language: zh-cn",
                                            "Content-Type: application/x-www-form-urlencoded"));
    EXPECT_THAT(HeaderValues(r, "Cookie"), IsEmpty());
    EXPECT_EQ(r.body, "");
  }
}

TEST(WebFetchWire, PortQueryAndSchemeOfTheAddressAreRead) {
  LoopbackHttpServer server;
  // The reply echoes the target the server received, so the body and the recorded request line
  // confirm each case independently.
  server.SetFallback([](const RecordedRequest& r) { return Ok("at " + r.target); });
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.Port());
  struct Case {
    std::string url, target;
  };
  const std::vector<Case> cases = {
      {"http://" + hostPort + "/x?y=1", "/x?y=1"},
      // Scheme in capitals; the query is kept as written.
      {"HTTP://" + hostPort + "/X?y=1&Z=2", "/X?y=1&Z=2"},
      // No scheme: an http address.
      {hostPort + "/s", "/s"},
      // No path: the root.
      {"http://" + hostPort, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(WebFetch(c.url), "at " + c.target);
    const auto requests = server.Requests();
    // The list grows by at least one request per case, so the newest is at the back; back() on an
    // empty vector would be undefined, hence the fatal check.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(RequestLine(requests.back()), "GET " + c.target + " HTTP/1.1");
  }
}

TEST(WebFetchWire, UserAgentLineBecomesTheAgentAndStaysInTheBlock) {
  LoopbackHttpServer server;
  server.Route("/ua", Ok("ua"));
  const std::string url = server.Url("/ua");
  std::string headers = "User-Agent: Tester";

  EXPECT_EQ(WebFetch(url, {.extraHeaders = &headers}), "ua");

  // The caller's string is completed in place: its own line first, then the Referer, then the
  // defaults. It was given without a trailing line break, so the engine supplies the separator.
  EXPECT_EQ(headers, "User-Agent: Tester\r\nReferer: " + url + kDefaultBlock);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto agents = HeaderValues(requests[0], "User-Agent");
  // The agent may arrive more than once, as the line also stays in the block, so the count is left
  // open. Without this check the loop below would pass on an empty list.
  EXPECT_THAT(agents, Not(IsEmpty()));
  for (const std::string& agent : agents) EXPECT_EQ(agent, "Tester");
  EXPECT_THAT(HeaderValues(requests[0], "Referer"), ElementsAre(url));
}

TEST(WebFetchWire, ExistingRefererAndAcceptAreNotAddedAgain) {
  LoopbackHttpServer server;
  server.Route("/r", Ok("r"));
  std::string headers = "Referer: x\r\nAccept: text/html";

  WebFetch(server.Url("/r"), {.extraHeaders = &headers});

  // The two given lines keep their place and values; only the two missing defaults are appended.
  // kDefaultBlock can't be used here because it contains an Accept line.
  EXPECT_EQ(headers,
            "Referer: x\r\nAccept: text/html\r\nAccept-Language: zh-cn\r\n"
            "Content-Type: application/x-www-form-urlencoded");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(HeaderValues(requests[0], "Referer"), ElementsAre("x"));
  // HeaderValues compares the whole name up to the colon, so Accept-Language is not counted as an
  // Accept line.
  EXPECT_THAT(HeaderValues(requests[0], "Accept"), ElementsAre("text/html"));
  EXPECT_THAT(HeaderValues(requests[0], "Accept-Language"), ElementsAre("zh-cn"));
}

TEST(WebFetchWire, PostSendsTheTextAsBodyAndFillsPostBytes) {
  LoopbackHttpServer server;
  server.Route("/form", Ok("posted"));
  Bytes postBytes;

  EXPECT_EQ(WebFetch(server.Url("/form"), {.method = 1, .postText = "a=1&b=2", .postBytes = &postBytes}), "posted");

  // An empty postBytes does not override postText; it receives the bytes that were sent.
  EXPECT_EQ(postBytes, "a=1&b=2");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(RequestLine(requests[0]), "POST /form HTTP/1.1");
  EXPECT_EQ(requests[0].body, "a=1&b=2");
  EXPECT_THAT(HeaderValues(requests[0], "Content-Type"), ElementsAre("application/x-www-form-urlencoded"));
}

TEST(WebFetchWire, PostBytesWinOverPostTextAndAnyOtherMethodIsAGetWithBody) {
  LoopbackHttpServer server;
  server.SetFallback([](const RecordedRequest&) { return Ok(""); });
  // The explicit length keeps the zero byte in the middle; construction from the bare literal
  // would stop after the first byte.
  Bytes postBytes("\x01\x00\x02", 3);
  WebFetch(server.Url("/bin"), {.method = 1, .postText = "ignored", .postBytes = &postBytes});
  WebFetch(server.Url("/get"), {.method = 2, .postText = "k=v"});

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, std::string("\x01\x00\x02", 3));
  EXPECT_EQ(postBytes, std::string("\x01\x00\x02", 3));
  // Method 2 falls back to GET, yet postText still travels as the body.
  EXPECT_EQ(RequestLine(requests[1]), "GET /get HTTP/1.1");
  EXPECT_EQ(requests[1].body, "k=v");
}

TEST(WebFetchWire, GbkBytesInTheAddressAndCookiesGoOutAsTheyAre) {
  LoopbackHttpServer server;
  server.SetFallback([](const RecordedRequest&) { return Ok("x"); });
  const std::string url = server.Url("/p/\xD6\xD0\xCE\xC4.html");  // "中文" in GBK
  std::string cookies = "n=\xD6\xD0";

  WebFetch(url, {.sendCookies = &cookies});

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The bytes must arrive raw, neither percent-encoded nor converted to UTF-8, and the Referer
  // built from the address must carry the same ones.
  EXPECT_EQ(RequestLine(requests[0]), "GET /p/\xD6\xD0\xCE\xC4.html HTTP/1.1");
  EXPECT_THAT(HeaderValues(requests[0], "Referer"), ElementsAre(url));
  EXPECT_THAT(HeaderValues(requests[0], "Cookie"), ElementsAre("n=\xD6\xD0"));
}

}  // namespace
}  // namespace pictavo::testing
