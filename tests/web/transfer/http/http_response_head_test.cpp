// Response heads: where they end and what they say, refused where they cannot be trusted.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/transfer/http/http_response_head.h"

namespace pictavo {
namespace {

// Checks the two steps of reading an answer. ResponseHeadLength gives the size of the head with
// its closing blank line, or 0 while that has not come, and ParseResponseHead turns a head into
// status, lengths, range and location, or refuses it with nullopt. Refusal covers heads whose
// figures contradict each other, not just malformed ones.
TEST(HttpResponseHeadTest, FindsTheEndOfTheHead) {
  EXPECT_EQ(ResponseHeadLength("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody"), 25u);
  EXPECT_EQ(ResponseHeadLength("HTTP/1.0 200 OK\n\nbody"), 17u);
  EXPECT_EQ(ResponseHeadLength("HTTP/1.1 200 OK\r\nA: b\r\n"), 0u);
  EXPECT_EQ(ResponseHeadLength(""), 0u);
  // Looked for piece by piece: the end is found across the pieces' borders.
  const std::string head = "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody";
  // The second argument says how much was searched before. At cut 24 three of the four closing
  // bytes lie before it, so the search has to reach back over the border.
  for (size_t cut = 0; cut <= head.size(); ++cut) {
    const size_t first = ResponseHeadLength(std::string_view(head).substr(0, cut));
    const size_t found = first != 0 ? first : ResponseHeadLength(head, cut);
    EXPECT_EQ(found, 25u) << cut;
  }
}

TEST(HttpResponseHeadTest, ReadsStatusLengthsAndLocation) {
  struct Case {
    const char* head;
    bool ok;
    int status;
    int64_t length;      // -1 absent
    int64_t rangeFirst;  // -1 absent
    int64_t rangeTotal;  // -1 absent or "*"
    const char* location;
    bool chunked;
  };
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n", true, 200, 1234, -1, -1, "", false},
      {"HTTP/1.0 404 Not Found\r\n\r\n", true, 404, -1, -1, -1, "", false},
      {"HTTP/1.1 302\r\nlocation:  /next.jpg \r\n\r\n", true, 302, -1, -1, -1, "/next.jpg", false},
      {"HTTP/1.1 206 Partial\r\nContent-Range: bytes 100-199/1000\r\nContent-Length: 100\r\n\r\n", true, 206, 100, 100,
       1000, "", false},
      {"HTTP/1.1 206 Partial\r\nContent-Range: bytes 5-9/*\r\n\r\n", true, 206, -1, 5, -1, "", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", true, 200, -1, -1, -1, "", true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 10\r\n\r\n", true, 200, 10, -1, -1, "", false},
      // Heads that would put bytes at the wrong place, or cannot be undone.
      {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 11\r\n\r\n", false, 0, 0, 0, 0, "", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", false, 0, 0, 0, 0, "", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", false, 0, 0, 0, 0, "", false},
      {"HTTP/1.1 206 P\r\nContent-Range: bytes 0-9/100\r\nContent-Length: 11\r\n\r\n", false, 0, 0, 0, 0, "", false},
      {"HTTP/1.1 206 P\r\nContent-Range: bytes 9-0/100\r\n\r\n", false, 0, 0, 0, 0, "", false},
      {"HTTP/1.1 206 P\r\nContent-Range: bytes 0-100/100\r\n\r\n", false, 0, 0, 0, 0, "", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", false, 0, 0, 0, 0, "", false},
      {"ICY 200 OK\r\n\r\n", false, 0, 0, 0, 0, "", false},
      {"HTTP/1.1 2x0 OK\r\n\r\n", false, 0, 0, 0, 0, "", false},
      {"", false, 0, 0, 0, 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    std::optional<ResponseHead> head = ParseResponseHead(c.head);
    ASSERT_EQ(head.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(head->status, c.status);
    EXPECT_EQ(head->contentLength.value_or(-1), c.length);
    EXPECT_EQ(head->contentRange ? head->contentRange->first : -1, c.rangeFirst);
    EXPECT_EQ(head->contentRange ? head->contentRange->total.value_or(-1) : -1, c.rangeTotal);
    EXPECT_EQ(head->location, c.location);
    EXPECT_EQ(head->chunked, c.chunked);
  }
}

// A Content-Range means something only on a 206, and on a 416 as "*/size"; elsewhere it
// is ignored rather than taken for the length of the body.
TEST(HttpResponseHeadTest, ContentRangeCountsOnlyWhereItMeansSomething) {
  std::optional<ResponseHead> head =
      ParseResponseHead("HTTP/1.1 200 OK\r\nContent-Range: bytes 0-9/100\r\nContent-Length: 100\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_FALSE(head->contentRange);
  EXPECT_EQ(head->contentLength.value_or(-1), 100);
  // With the range ignored and no Content-Length, the length stays unknown; taking it from the
  // range would give 10.
  head = ParseResponseHead("HTTP/1.1 200 OK\r\nContent-Range: bytes 0-9/*\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_FALSE(head->contentRange);
  EXPECT_FALSE(head->contentLength);

  head = ParseResponseHead("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->unsatisfiedRangeTotal.value_or(-1), 1000);
  head = ParseResponseHead("HTTP/1.1 416 Range Not Satisfiable\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_FALSE(head->unsatisfiedRangeTotal);
  // On a 206 the same value does not say where the body belongs, so the whole head is refused.
  EXPECT_FALSE(ParseResponseHead("HTTP/1.1 206 P\r\nContent-Range: bytes */1000\r\n\r\n"));
}

// Retry-After in seconds or as a date, counted from the answer's Date when it has one and
// from now otherwise; what no server can mean is no wait at all.
TEST(HttpResponseHeadTest, TellsTheWaitRetryAfterAsksFor) {
  constexpr int64_t kNow = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  const struct {
    const char* headers;
    std::optional<int64_t> ms;
  } cases[] = {
      {"Retry-After: 120\r\n", 120000},
      {"retry-after:0\r\n", 0},
      {"Retry-After: 31536000\r\n", int64_t{31536000} * 1000},  // a year: the caller decides
      {"Retry-After: Sun, 06 Nov 1994 08:50:07 GMT\r\n", 30000},
      {"Retry-After: Sunday, 06-Nov-94 08:50:07 GMT\r\n", 30000},
      {"Retry-After: Sun Nov  6 08:50:07 1994\r\n", 30000},
      // The server's own clock: ten seconds after its Date, whatever ours says.
      {"Date: Mon, 07 Nov 1994 08:49:37 GMT\r\nRetry-After: Mon, 07 Nov 1994 08:49:47 GMT\r\n", 10000},
      {"Retry-After: Mon, 07 Nov 1994 08:49:47 GMT\r\nDate: Mon, 07 Nov 1994 08:49:37 GMT\r\n", 10000},
      {"Date: garbage\r\nRetry-After: Sun, 06 Nov 1994 08:50:07 GMT\r\n", 30000},
      {"Retry-After: Sun, 06 Nov 1994 08:00:00 GMT\r\n", 0},  // already past: now
      {"", std::nullopt},
      {"Retry-After:\r\n", std::nullopt},
      {"Retry-After: -5\r\n", std::nullopt},
      {"Retry-After: 1.5\r\n", std::nullopt},
      {"Retry-After: 10 s\r\n", std::nullopt},
      {"Retry-After: soon\r\n", std::nullopt},
      {"Retry-After: 99999999999999999999\r\n", std::nullopt},
      {"Retry-After: 316224001\r\n", std::nullopt},  // past ten years
      {"Retry-After: Sun, 06 Nov 2994 08:49:37 GMT\r\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    const std::optional<ResponseHead> head =
        ParseResponseHead(std::string("HTTP/1.1 503 Service Unavailable\r\n") + c.headers + "\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->RetryAfterMs(kNow), c.ms);
  }
}

// The validator an If-Range may carry: a strong ETag, else Last-Modified.
TEST(HttpResponseHeadTest, ChoosesTheValidatorForIfRange) {
  const struct {
    const char* headers;
    const char* validator;
  } cases[] = {
      {"ETag: \"abc\"\r\nLast-Modified: Tue, 01 Jan 2030 00:00:00 GMT\r\n", "\"abc\""},
      {"etag: W/\"abc\"\r\nlast-modified: Tue, 01 Jan 2030 00:00:00 GMT\r\n", "Tue, 01 Jan 2030 00:00:00 GMT"},
      {"ETag: W/\"abc\"\r\n", ""},
      {"ETag: abc\r\n", ""},  // not a quoted tag
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    const std::optional<ResponseHead> head = ParseResponseHead(std::string("HTTP/1.1 200 OK\r\n") + c.headers + "\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->RangeValidator(), c.validator);
  }
}

}  // namespace
}  // namespace pictavo
