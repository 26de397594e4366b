// What the caller gets back: the body as text or bytes, converted from UTF-8 or not, and
// the header text when the head is too long or no answer comes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/web/request/web_fetch_test_support.h"
#include "web/request/web_fetch.h"

namespace pictavo::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(WebFetchWire, HeaderBlockOverTheBufferLeavesSpacesButKeepsTheBody) {
  // Several lines: Wine's WinINet cuts a single line at 4 KB.
  const std::string big(2000, 'v');
  LoopbackHttpServer server;
  server.Route("/big", Ok("body survives",
                          {"Set-Cookie: s=1; path=/big", "X-Big-1: " + big, "X-Big-2: " + big, "X-Big-3: " + big}));
  std::string raw, location, received = "x";

  EXPECT_EQ(WebFetch(server.Url("/big"), {.receivedCookies = &received, .location = &location, .rawHeaders = &raw}),
            "body survives");

  EXPECT_TRUE(raw == std::string(5000, ' ')) << raw.size() << " bytes";
  EXPECT_TRUE(location == raw);
  EXPECT_EQ(received, "");
}

TEST(WebFetchWire, ZeroByteEndsTheTextButNotTheBytes) {
  const std::string body("ab\0cd", 5);
  LoopbackHttpServer server;
  server.Route("/z", Ok(body));
  EXPECT_EQ(WebFetch(server.Url("/z")), "ab");
  EXPECT_EQ(WebFetchBytes(server.Url("/z")), body);
}

TEST(WebFetchWire, LargeBodyArrivesWhole) {
  std::string body;
  for (int i = 0; body.size() < 300000; ++i) body += std::to_string(i) + ",";
  LoopbackHttpServer server;
  server.Route("/large", Ok(body));
  EXPECT_TRUE(WebFetchBytes(server.Url("/large")) == body);
}

TEST(WebFetchWire, Utf8BodiesAreConvertedByMarkerWindowOrHeader) {
  struct Case {
    const char* name;
    std::string marker;  // placed in the body at the 1-based `position`
    std::size_t position;
    std::vector<std::string> headers;
    bool converted;
  };
  const std::vector<Case> cases = {
      {"marker at the start", "<meta charset=utf-8>", 1, {}, true},
      {"marker starting at 499", "utf-8", 499, {}, true},
      {"marker starting at 500", "utf-8", 500, {}, false},
      {"upper-case marker only", "<meta charset=UTF-8>", 1, {}, false},
      {"header names it", "", 1, {"Content-Type: text/html; charset=UTF-8"}, true},
      {"header names another", "", 1, {"Content-Type: text/html; charset=gbk"}, false},
      {"late marker, header names it", "utf-8", 800, {"Content-Type: text/html; Charset=Utf-8"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = std::string(c.position - 1, ' ') + c.marker + "|";
    LoopbackHttpServer server;
    server.Route("/t", Ok(before + kUtf8Chinese, c.headers));
    const std::string expected = before + (c.converted ? kGbkChinese : kUtf8Chinese);
    EXPECT_EQ(WebFetch(server.Url("/t")), expected);
    EXPECT_EQ(WebFetchBytes(server.Url("/t")), expected);
  }
}

TEST(WebFetchWire, UnreachableServerGivesEmptyResults) {
  int port = 0;
  {
    LoopbackHttpServer gone;
    port = gone.Port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/gone";
  std::string raw, location, received = "x";
  EXPECT_EQ(WebFetch(url, {.receivedCookies = &received, .location = &location, .rawHeaders = &raw}), "");
  EXPECT_EQ(WebFetchBytes(url), "");
  // No response: whatever the platform leaves in the header buffer (Windows: the spaces
  // it was filled with; Wine: an empty line) holds no status line, and location gets it.
  EXPECT_THAT(raw, Not(HasSubstr("HTTP/")));
  EXPECT_TRUE(location == raw);
  EXPECT_EQ(received, "");
}

TEST(WebFetchWire, CallsOnSeveralThreadsKeepTheirOwnResults) {
  LoopbackHttpServer server;
  server.SetFallback([](const RecordedRequest& r) { return Ok("body of " + r.target); });
  std::vector<std::vector<std::string>> results(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        results[t].push_back(WebFetch(server.Url("/t" + std::to_string(t) + "/" + std::to_string(i))));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < results.size(); ++t) {
    ASSERT_EQ(results[t].size(), 5u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(results[t][i], "body of /t" + std::to_string(t) + "/" + std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace pictavo::testing
