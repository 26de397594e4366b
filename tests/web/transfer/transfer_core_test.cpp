// Tables for the platform-free parts of the transfer service.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "web/transfer/http/chunked_body_decoder.h"
#include "web/transfer/files/free_name.h"
#include "web/transfer/http/http_address.h"
#include "web/transfer/http/http_request_text.h"
#include "web/transfer/http/http_response_head.h"
#include "web/transfer/files/part_file_rules.h"
#include "web/transfer/http/picture_end.h"
#include "web/transfer/engine/range_plan.h"
#include "web/transfer/engine/speed_limiter.h"
#include "web/transfer/files/written_spans.h"

namespace pictavo {
namespace {

// Walks a table of addresses through ParseHttpAddress. The accepted rows fix what the parser
// normalizes: the scheme matches in either case, the host keeps its case, a missing port becomes
// 80 or 443 by scheme, a space in the path becomes %20 and the fragment is dropped. The refused
// rows include addresses without a path, and ports outside 1 to 65535.
TEST(HttpAddressTest, TakesApartWhatItHandlesAndRefusesTheRest) {
  struct Case {
    const char* url;
    bool ok;
    bool secure;
    const char* host;
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"http://host/dir/pic.jpg", true, false, "host", 80, "/dir/pic.jpg"},
      {"HTTP://Host:8080/a?b=c", true, false, "Host", 8080, "/a?b=c"},
      {"http://127.0.0.1:65535/", true, false, "127.0.0.1", 65535, "/"},
      {"http://h/a b.jpg#frag", true, false, "h", 80, "/a%20b.jpg"},
      {"https://host/pic.jpg", true, true, "host", 443, "/pic.jpg"},
      {"HTTPS://Host:8443/a", true, true, "Host", 8443, "/a"},
      {"https://host", false, false, "", 0, ""},
      {"https:/host/a", false, false, "", 0, ""},
      {"ftp://host/pic.jpg", false, false, "", 0, ""},
      {"", false, false, "", 0, ""},
      {"http://host", false, false, "", 0, ""},
      {"http:///pic.jpg", false, false, "", 0, ""},
      {"http://host:/pic.jpg", false, false, "", 0, ""},
      {"http://host:0/pic.jpg", false, false, "", 0, ""},
      {"http://host:65536/pic.jpg", false, false, "", 0, ""},
      {"http://host:8x/pic.jpg", false, false, "", 0, ""},
      // A host with a ':' of its own could not be written back as the same address.
      {"http://a:b:80/pic.jpg", false, false, "", 0, ""},
      {"http://a::80/pic.jpg", false, false, "", 0, ""},
      {"http://:80/pic.jpg", false, false, "", 0, ""},
      {"https://a:b/pic.jpg", false, false, "", 0, ""},
      {"host/pic.jpg", false, false, "", 0, ""},
      {"http://host/pic.jpg\r\nX-Evil: 1", false, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<HttpAddress> address = ParseHttpAddress(c.url);
    // Has to be an ASSERT: after a mismatch the lines below could read an empty optional. Refused
    // rows stop at the next line, so their remaining columns are only fillers.
    ASSERT_EQ(address.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(address->secure, c.secure);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->path, c.path);
  }
}

TEST(HttpAddressTest, ResolvesRedirectTargets) {
  // The query holds a slash on purpose. A relative target replaces what follows the last slash of
  // the path, so the query must be cut off first; otherwise near.jpg would land behind
  // "pic.jpg?x=1/" instead of behind "/dir/sub/".
  const HttpAddress base = *ParseHttpAddress("http://site:81/dir/sub/pic.jpg?x=1/2");
  struct Case {
    const char* location;
    const char* expected;  // "" for refused
  };
  // Results are compared as rewritten text, so the table also pins AbsoluteAddressOf: port 443
  // disappears from an https address, port 80 stays in one. A "../" step is passed on as it came,
  // not folded away.
  const Case cases[] = {
      {"http://other/x.jpg", "http://other/x.jpg"},
      {"//cdn:90/y.jpg", "http://cdn:90/y.jpg"},
      {"/root.jpg", "http://site:81/root.jpg"},
      {"near.jpg", "http://site:81/dir/sub/near.jpg"},
      {"../up.jpg", "http://site:81/dir/sub/../up.jpg"},
      {"https://secure/x.jpg", "https://secure/x.jpg"},
      {"https://secure:443/x.jpg", "https://secure/x.jpg"},
      {"https://secure:80/x.jpg", "https://secure:80/x.jpg"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    std::optional<HttpAddress> next = ResolveLocation(base, c.location);
    // A refused target becomes an empty string here, so one comparison serves both the accepted
    // and the refused rows.
    EXPECT_EQ(next ? AbsoluteAddressOf(*next) : std::string(), c.expected);
  }
  // From a TLS page, addresses without a scheme stay on TLS.
  const HttpAddress secure = *ParseHttpAddress("https://site:8443/dir/pic.jpg");
  // A target with its own host does not inherit port 8443, while a path on the same host does. A
  // target that names its scheme keeps it, even when that leads from https to http.
  const Case fromSecure[] = {
      {"//cdn/y.jpg", "https://cdn/y.jpg"},
      {"/root.jpg", "https://site:8443/root.jpg"},
      {"near.jpg", "https://site:8443/dir/near.jpg"},
      {"http://plain/x.jpg", "http://plain/x.jpg"},
  };
  for (const Case& c : fromSecure) {
    SCOPED_TRACE(c.location);
    std::optional<HttpAddress> next = ResolveLocation(secure, c.location);
    EXPECT_EQ(next ? AbsoluteAddressOf(*next) : std::string(), c.expected);
  }
}

// The referer is the address cut before its last slash, so it carries no slash at its end. For a
// picture directly under the host only scheme and host remain, and an address that already ends in
// a slash loses just that slash.
TEST(HttpAddressTest, DefaultRefererAndProxyEndpoint) {
  EXPECT_EQ(DefaultReferer("http://host/dir/pic.jpg"), "http://host/dir");
  EXPECT_EQ(DefaultReferer("http://host/pic.jpg"), "http://host");
  EXPECT_EQ(DefaultReferer("http://host/dir/"), "http://host/dir");

  // A proxy may be given as bare host and port or as an http address, where a missing port means
  // 80. Port 99999 is above 65535 and an https proxy is not accepted; both give an empty optional.
  std::optional<HttpAddress> proxy = ParseProxyEndpoint("10.0.0.1:3128");
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->host, "10.0.0.1");
  EXPECT_EQ(proxy->port, 3128);
  proxy = ParseProxyEndpoint("http://proxy/");
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->port, 80);
  EXPECT_FALSE(ParseProxyEndpoint("proxy:99999"));
  EXPECT_FALSE(ParseProxyEndpoint("https://proxy/"));
}

// The whole text is compared, so the order of the header lines and the closing blank line are part
// of what is checked. Without an offset the request has no Range line at all.
TEST(HttpRequestTextTest, DirectRequestLinesInOrder) {
  const HttpAddress address = *ParseHttpAddress("http://host/dir/pic.jpg");
  EXPECT_EQ(BuildDirectRequest(address, "http://host/dir", std::nullopt),
            "GET /dir/pic.jpg HTTP/1.1\r\n"
            "Host: host\r\n"
            "Accept: */*\r\n"
            "Referer: http://host/dir\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
            "Pragma: no-cache\r\n"
            "Cache-Control: no-cache\r\n"
            "Connection: close\r\n\r\n");
  const HttpAddress withPort = *ParseHttpAddress("http://host:8931/p.jpg");
  EXPECT_EQ(BuildDirectRequest(withPort, "http://ref", 12345),
            "GET /p.jpg HTTP/1.1\r\n"
            "Host: host:8931\r\n"
            "Accept: */*\r\n"
            "Referer: http://ref\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
            "Range: bytes=12345-\r\n"
            "Pragma: no-cache\r\n"
            "Cache-Control: no-cache\r\n"
            "Connection: close\r\n\r\n");
  // The Host line leaves out only the scheme's own default port.
  const std::pair<const char*, const char*> hosts[] = {
      {"https://host/p.jpg", "Host: host\r\n"},
      {"https://host:80/p.jpg", "Host: host:80\r\n"},
      {"http://host:443/p.jpg", "Host: host:443\r\n"},
  };
  for (const auto& [url, line] : hosts) {
    EXPECT_NE(BuildDirectRequest(*ParseHttpAddress(url), "r", std::nullopt).find(line), std::string::npos) << url;
  }
}

// A proxy needs the absolute address in the request line, since it has to find the host itself.
// This form takes nothing but the address, so it has no Referer and no Range line.
TEST(HttpRequestTextTest, ProxyRequestCarriesTheFullAddress) {
  const HttpAddress address = *ParseHttpAddress("http://host/dir/pic.jpg");
  EXPECT_EQ(BuildProxyRequest(address),
            "GET http://host/dir/pic.jpg HTTP/1.1\r\n"
            "Host: host\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
            "Proxy-Connection: Keep-Alive\r\n\r\n");
}

TEST(HttpRequestTextTest, TunnelRequestNamesOnlyHostAndPort) {
  // The proxy learns where the tunnel goes, never the path: that travels inside TLS.
  EXPECT_EQ(BuildTunnelRequest(*ParseHttpAddress("https://host/dir/pic.jpg?a=1")),
            "CONNECT host:443 HTTP/1.1\r\n"
            "Host: host:443\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
            "Proxy-Connection: Keep-Alive\r\n\r\n");
  // rfind with position 0 can match only at the very start, so a result of 0 means that the
  // request begins with this text. The port is written in both lines, as it is above even for the
  // default 443.
  EXPECT_EQ(BuildTunnelRequest(*ParseHttpAddress("https://h:8443/p")).rfind("CONNECT h:8443 HTTP/1.1\r\nHost: h:8443\r\n", 0),
            0u);
}

// The length counts the blank line that ends the head: 17 bytes of status line, 6 of "A: b" and 2
// of the blank line make 25. Bare line feeds are accepted too, giving 15 + 2 = 17. A result of 0
// means that the end has not come yet, so it can't be mistaken for a real length.
TEST(HttpResponseHeadTest, FindsTheEndOfTheHead) {
  EXPECT_EQ(ResponseHeadLength("HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody"), 25u);
  EXPECT_EQ(ResponseHeadLength("HTTP/1.0 200 OK\n\nbody"), 17u);
  EXPECT_EQ(ResponseHeadLength("HTTP/1.1 200 OK\r\nA: b\r\n"), 0u);
  EXPECT_EQ(ResponseHeadLength(""), 0u);
  // Looked for piece by piece: the end is found across the pieces' borders.
  const std::string head = "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody";
  // Tries every border between two pieces. The second argument tells how many bytes were already
  // searched in vain; the search still has to step back a little from there. With a cut at 24,
  // three of the four closing bytes lie before the border and only the last one after it.
  for (size_t cut = 0; cut <= head.size(); ++cut) {
    const size_t first = ResponseHeadLength(std::string_view(head).substr(0, cut));
    const size_t found = first != 0 ? first : ResponseHeadLength(head, cut);
    EXPECT_EQ(found, 25u) << cut;
  }
}

// Optional values are flattened to -1 so that a row can state them as plain numbers. Rows with ok
// set to false are checked for refusal alone, and their zeros are not compared.
TEST(HttpResponseHeadTest, ReadsStatusLengthsAndLocation) {
  struct Case {
    const char* head;
    bool ok;
    int status;
    int64_t length;  // -1 absent
    int64_t rangeFirst;  // -1 absent
    int64_t rangeTotal;  // -1 absent or "*"
    const char* location;
    bool chunked;
  };
  // Header names match in any case, blanks around a value are trimmed and the reason phrase may be
  // missing. Repeated lengths pass only if they agree. Range ends are inclusive: 0-9 is ten bytes,
  // so a Content-Length of 11 contradicts it, and 0-100 can't fit in a total of 100. The
  // twenty-digit length does not fit in an int64_t.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n", true, 200, 1234, -1, -1, "", false},
      {"HTTP/1.0 404 Not Found\r\n\r\n", true, 404, -1, -1, -1, "", false},
      {"HTTP/1.1 302\r\nlocation:  /next.jpg \r\n\r\n", true, 302, -1, -1, -1, "/next.jpg", false},
      {"HTTP/1.1 206 Partial\r\nContent-Range: bytes 100-199/1000\r\nContent-Length: 100\r\n\r\n", true, 206, 100,
       100, 1000, "", false},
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
  // On a 206 these two headers would contradict each other, ten bytes against a hundred. On a 200
  // the range is dropped before such a comparison matters, so the head is accepted with length
  // 100.
  std::optional<ResponseHead> head =
      ParseResponseHead("HTTP/1.1 200 OK\r\nContent-Range: bytes 0-9/100\r\nContent-Length: 100\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_FALSE(head->contentRange);
  EXPECT_EQ(head->contentLength.value_or(-1), 100);
  head = ParseResponseHead("HTTP/1.1 200 OK\r\nContent-Range: bytes 0-9/*\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_FALSE(head->contentRange);
  // The ignored range must not supply a length either: the ten bytes of 0-9 are not reported as
  // the size of the body.
  EXPECT_FALSE(head->contentLength);

  // The total of a 416 arrives in a field of its own, apart from contentRange, and may be absent
  // without spoiling the head. The same star form on a 206 refuses the head, because it doesn't
  // say where the body's bytes belong.
  head = ParseResponseHead("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->unsatisfiedRangeTotal.value_or(-1), 1000);
  head = ParseResponseHead("HTTP/1.1 416 Range Not Satisfiable\r\n\r\n");
  ASSERT_TRUE(head);
  EXPECT_FALSE(head->unsatisfiedRangeTotal);
  EXPECT_FALSE(ParseResponseHead("HTTP/1.1 206 P\r\nContent-Range: bytes */1000\r\n\r\n"));
}

// The wire text is 45 bytes: a chunk with an extension, a second chunk, the closing zero chunk and
// a trailer. Pieces of 1 put a border at every possible place, inside size lines and line ends
// too, while 100 delivers everything in one call. The decoder must therefore keep its whole state
// between calls and append to out.
TEST(ChunkedBodyDecoderTest, DecodesWhateverWayTheBytesArrive) {
  const std::string wire = "5;ext=1\r\nhello\r\n7\r\n, world\r\n0\r\nTrailer: x\r\n\r\n";
  for (size_t piece : {1u, 2u, 3u, 7u, 100u}) {
    SCOPED_TRACE(piece);
    ChunkedBodyDecoder decoder;
    std::string out;
    ChunkedBodyDecoder::Result result = ChunkedBodyDecoder::Result::kMore;
    for (size_t at = 0; at < wire.size(); at += piece) {
      result = decoder.Feed(std::string_view(wire).substr(at, piece), out);
      // kDone may come only with the last piece. Reporting it at the zero chunk would be too
      // early, since the trailer and its blank line still belong to the body's framing.
      if (at + piece < wire.size()) {
        ASSERT_EQ(result, ChunkedBodyDecoder::Result::kMore);
      }
    }
    EXPECT_EQ(result, ChunkedBodyDecoder::Result::kDone);
    EXPECT_EQ(out, "hello, world");
  }
}

// The four broken forms are a size that is not hexadecimal, data running on past the 5 bytes
// announced, an empty size line, and a size of 2^60. The last would fit in an int64_t, so the
// decoder's own limit lies lower.
TEST(ChunkedBodyDecoderTest, RejectsBrokenFraming) {
  for (const char* wire : {"zz\r\n", "5\r\nhelloXX", "\r\n", "1000000000000000\r\n"}) {
    SCOPED_TRACE(wire);
    ChunkedBodyDecoder decoder;
    std::string out;
    EXPECT_EQ(decoder.Feed(wire, out), ChunkedBodyDecoder::Result::kBad);
  }
  // The size is hexadecimal, so "a" announces 10 bytes, of which 5 came. That is not bad framing
  // but an unfinished body: the result stays kMore, and whoever sees the connection end must treat
  // the lack of kDone as a truncation.
  ChunkedBodyDecoder truncated;
  std::string out;
  EXPECT_EQ(truncated.Feed("a\r\n12345", out), ChunkedBodyDecoder::Result::kMore);
}

// The count is how many minimum ranges fit into the size, held between 1 and the maximum: 40000 /
// 16384 gives 2, and 600000 / 16384 gives 36, cut to 5. Files under 4096 bytes get one connection
// even with a minimum of 1, as do an empty file, an unknown size (-1) and a maximum of 0.
TEST(RangePlanTest, ConnectionCount) {
  struct Case {
    int64_t size;
    int maxConnections;
    int64_t minRange;
    int expected;
  };
  const Case cases[] = {
      {-1, 5, 1024, 1},      {0, 5, 1024, 1},        {4095, 5, 1, 1},        {4096, 5, 1, 5},
      {600000, 5, 16384, 5}, {40000, 5, 16384, 2},   {600000, 1, 16384, 1},  {600000, 0, 16384, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RangePlan::ConnectionCountFor(c.size, c.maxConnections, c.minRange), c.expected)
        << c.size << " " << c.maxConnections;
  }
}

// Every byte of the file is handed out exactly once, whatever the claims and splits.
void ExpectEachByteOnce(RangePlan& plan, int owners, int64_t minSplit) {
  // One counter per byte, so the plan must have a known size; -1 would not do here. The caller
  // passes a plan from which nothing has been taken yet.
  std::vector<int> written(static_cast<size_t>(plan.Size()), 0);
  std::vector<int> segmentOf(owners);
  for (int i = 0; i < owners && i < static_cast<int>(plan.Segments().size()); ++i) {
    plan.Assign(i, i);
    segmentOf[i] = i;
  }
  std::vector<bool> active(owners, true);
  // A plan may hold fewer segments than there are owners. The surplus owners start inactive and
  // stay so, because only an active owner reaches the claim below.
  for (int owner = static_cast<int>(plan.Segments().size()); owner < owners; ++owner) active[owner] = false;
  // Owners take turns receiving uneven pieces; a finished owner claims further work.
  for (int round = 0; std::find(active.begin(), active.end(), true) != active.end(); ++round) {
    // Stops a plan that no longer gets anywhere. The longest run of the caller's table, 600000
    // bytes taken by owner 0 alone at 37 a turn, needs 16217 rounds. A failed ASSERT leaves only
    // this helper, not the calling test.
    ASSERT_LT(round, 100000);
    for (int owner = 0; owner < owners; ++owner) {
      if (!active[owner]) continue;
      int64_t offset = 0;
      // Take grants at most the bytes asked for and puts their place in the file into offset. The
      // amounts differ by owner, 37, 138, 239 and so on, so owners finish at different times and
      // the claims meet half-written segments.
      const int64_t n = plan.Take(segmentOf[owner], owner, 37 + owner * 101, &offset);
      for (int64_t i = 0; i < n; ++i) ++written[static_cast<size_t>(offset + i)];
      if (plan.SegmentDone(segmentOf[owner])) {
        // The -1 says that the owner has no open stream to continue, and true that ranges may be
        // requested. A claim can split a segment another owner is still filling, so that owner's
        // end moves closer; this is why SegmentDone is asked anew after each Take.
        std::optional<RangeClaim> claim = plan.ClaimFurther(owner, -1, minSplit, true);
        if (claim) {
          segmentOf[owner] = claim->segment;
        } else {
          active[owner] = false;
        }
      }
    }
  }
  // The totals alone would not be enough: one byte written twice and another left out still add up
  // to Size(). The counters catch that case.
  EXPECT_TRUE(plan.Complete());
  EXPECT_EQ(plan.BytesWritten(), plan.Size());
  for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], 1) << "byte " << i;
}

TEST(RangePlanTest, EveryByteWrittenOnceAcrossSplits) {
  for (int64_t size : {1, 4096, 10007, 600000}) {
    for (int parts : {1, 3, 5}) {
      SCOPED_TRACE(std::to_string(size) + " in " + std::to_string(parts));
      RangePlan plan(size, parts);
      int64_t covered = 0;
      // Before anything is claimed, the segments must lie end to end. The end is exclusive, so
      // each start equals the end before it, and the last end is the file size.
      for (const RangeSegment& s : plan.Segments()) {
        EXPECT_EQ(s.start, covered);
        covered = s.end;
      }
      EXPECT_EQ(covered, size);
      ExpectEachByteOnce(plan, parts, 64);
    }
  }
}

TEST(RangePlanTest, ClaimsPreferTheOpenStreamThenOrphansThenSplits) {
  RangePlan plan(1000, 4);  // 0-250-500-750-1000
  for (int i = 0; i < 4; ++i) plan.Assign(i, i);
  int64_t offset = 0;
  // Prepares one segment of each kind: 0 is finished, 1 is untouched and given up, 2 is given up
  // at position 510, and 3 is still owned with all its 250 bytes to come.
  ASSERT_EQ(plan.Take(0, 0, 250, &offset), 250);
  plan.Take(2, 2, 10, &offset);
  plan.Release(1, 1);
  plan.Release(2, 2);
  // Owner 0's stream is at 250, where the orphaned segment 1 begins.
  std::optional<RangeClaim> claim = plan.ClaimFurther(0, 250, 10, true);
  ASSERT_TRUE(claim);
  EXPECT_TRUE(claim->continuesStream);
  EXPECT_EQ(claim->segment, 1);
  // No Assign is needed here, because the claim has already made owner 0 the owner of segment 1.
  ASSERT_EQ(plan.Take(1, 0, 250, &offset), 250);
  // The next claim gets the rest of segment 2 from its position, with a new request.
  claim = plan.ClaimFurther(5, -1, 10, true);
  ASSERT_TRUE(claim);
  EXPECT_FALSE(claim->continuesStream);
  EXPECT_EQ(claim->start, 510);
  EXPECT_EQ(claim->end, 750);
  // Nothing orphaned: the largest remainder (segment 3, 750-1000) is halved.
  claim = plan.ClaimFurther(6, -1, 10, true);
  ASSERT_TRUE(claim);
  // Segment 3 is chosen because its 250 open bytes exceed the 240 left in segment 2. The middle of
  // 750 and 1000 is 875: the newcomer gets the back half, and the current owner keeps the front
  // half, so its running request stays valid.
  EXPECT_EQ(claim->start, 875);
  EXPECT_EQ(claim->end, 1000);
  EXPECT_EQ(plan.Segments()[3].end, 875);
  // No split that would leave less than the minimum on either side.
  EXPECT_FALSE(plan.ClaimFurther(7, -1, 200, true));
  // With a minimum of 10 the 240 open bytes of segment 2 could well be halved. Without ranges a
  // second request could not start in the middle, so no split is offered.
  EXPECT_FALSE(plan.ClaimFurther(7, -1, 10, false));
}

TEST(RangePlanTest, OnlyTheOwnerWritesAndReleases) {
  RangePlan plan(1000, 2);
  plan.Assign(0, 0);
  plan.Assign(1, 1);
  int64_t offset = 0;
  EXPECT_EQ(plan.Take(1, 0, 100, &offset), 0);  // not owner 0's segment
  // A release by someone who is not the owner changes nothing. Otherwise a connection that has
  // lost its segment could give away the work of its successor.
  plan.Release(1, 0);
  EXPECT_TRUE(plan.Owns(1, 1));
  EXPECT_FALSE(plan.HasUnownedWork());
  plan.Release(1, 1);
  // FirstUnowned returns the index of the segment, which is 1 here, not a byte position.
  EXPECT_EQ(plan.FirstUnowned(), 1);
  EXPECT_EQ(plan.Take(1, 1, 100, &offset), 0);  // given back: no longer owner 1's either
}

// Without ranges every request returns the file from byte 0, so a running stream takes
// the nearest orphaned bytes ahead of it by skipping; those behind it need a new request.
TEST(RangePlanTest, WithoutRangesAStreamContinuesOverOthersBytes) {
  RangePlan plan(1000, 4);  // 0-250-500-750-1000
  for (int i = 0; i < 4; ++i) plan.Assign(i, i);
  int64_t offset = 0;
  plan.Take(0, 0, 100, &offset);
  plan.Take(1, 1, 250, &offset);
  plan.Take(3, 3, 30, &offset);
  plan.Release(0, 0);  // 100-250 orphaned, behind the stream
  plan.Release(3, 3);  // 780-1000 orphaned, ahead
  plan.Release(2, 2);  // 500-750 orphaned, ahead
  // The stream is given as standing at 250. Open work lies ahead at 500 and at 780, and behind at
  // 100; the nearest ahead wins, although segment 3 was released before segment 2.
  std::optional<RangeClaim> claim = plan.ClaimFurther(1, 250, 10, false);
  ASSERT_TRUE(claim);
  EXPECT_TRUE(claim->continuesStream);
  EXPECT_EQ(claim->start, 500);
  plan.Take(2, 1, 250, &offset);
  claim = plan.ClaimFurther(1, 750, 10, false);
  ASSERT_TRUE(claim);
  EXPECT_TRUE(claim->continuesStream);
  EXPECT_EQ(claim->start, 780);  // 750-780 is written: the stream skips it
  plan.Take(3, 1, 220, &offset);
  // At 1000 nothing is left ahead. Only 100-250 is still open, and a stream can't go back, so the
  // claim calls for a new request.
  claim = plan.ClaimFurther(1, 1000, 10, false);
  ASSERT_TRUE(claim);
  EXPECT_FALSE(claim->continuesStream);
  EXPECT_EQ(claim->start, 100);
  // With ranges usable, bytes ahead but not adjacent are not worth skipping to.
  RangePlan ranged(1000, 2);
  ranged.Assign(0, 0);
  ranged.Take(0, 0, 500, &offset);
  // The open segment starts at 500, a hundred bytes past the stream's position of 400. Here the
  // claim asks for a new request, where the plan without ranges would have skipped ahead.
  claim = ranged.ClaimFurther(0, 400, 10, true);
  ASSERT_TRUE(claim);
  EXPECT_FALSE(claim->continuesStream);
}

TEST(RangePlanTest, UnknownSizeEndsWithTheStream) {
  // An unknown size gives a single open segment, whatever number of parts is asked for, and it
  // can't be split since it has no end to halve towards. Only EndOfStream settles the size, at the
  // 1234 bytes received.
  RangePlan plan(-1, 5);
  ASSERT_EQ(plan.Segments().size(), 1u);
  plan.Assign(0, 0);
  int64_t offset = 0;
  EXPECT_EQ(plan.Take(0, 0, 1234, &offset), 1234);
  EXPECT_FALSE(plan.Complete());
  EXPECT_FALSE(plan.ClaimFurther(1, -1, 1, true));
  plan.EndOfStream(0);
  EXPECT_TRUE(plan.Complete());
  EXPECT_EQ(plan.Size(), 1234);

  // A later answer may tell the size: the open segment ends there, unless more is written.
  RangePlan learning(-1, 1);
  learning.Assign(0, 0);
  learning.Take(0, 0, 100, &offset);
  // A size below the 100 bytes already written is refused. Once 300 is accepted, hearing 300 again
  // is fine but 301 is a contradiction. The next Take is cut to 300 - 100 = 200 bytes, and the
  // plan is then complete without EndOfStream.
  EXPECT_FALSE(learning.LearnSize(99));
  EXPECT_TRUE(learning.LearnSize(300));
  EXPECT_TRUE(learning.LearnSize(300));
  EXPECT_FALSE(learning.LearnSize(301));
  EXPECT_EQ(learning.Take(0, 0, 1000, &offset), 200);
  EXPECT_TRUE(learning.Complete());
}

TEST(FreeNameTest, NumberGoesBeforeTheFirstDotOfTheFileName) {
  struct Case {
    const char* path;
    int number;
    const char* expected;
  };
  // The first dot is looked for after the last separator of either kind, so "dir.v2" is left alone
  // and "a.tar.gz" keeps both extensions; without a dot the number goes to the end. In UTF-8 every
  // byte of a multi-byte character is 0x80 or above, so none of them can pass for a separator or a
  // dot. A number already in the name is not counted on but followed by a new one.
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
      {"\xE8\xBD\xAC\xE8\xBD\xBD\xEF\xBC\x88" "1\xEF\xBC\x89.jpg", 1,
       "\xE8\xBD\xAC\xE8\xBD\xBD\xEF\xBC\x88" "1\xEF\xBC\x89(1).jpg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberedName(c.path, c.number), c.expected) << c.path;
  }
}

TEST(FreeNameTest, CountsUpToNinetyNine) {
  std::set<std::string> existing = {"x/a(1).jpg", "x/a(2).jpg"};
  auto exists = [&](const std::string& name) { return existing.count(name) > 0; };
  // The plain name is not in the set, yet the answer is number 3: the search starts at 1 and does
  // not try the name without a number. With all 99 taken it gives up and returns an empty
  // optional.
  EXPECT_EQ(FindFreeName("x/a.jpg", exists), "x/a(3).jpg");
  for (int i = 1; i <= 99; ++i) existing.insert(NumberedName("x/a.jpg", i));
  EXPECT_FALSE(FindFreeName("x/a.jpg", exists));
}

TEST(SpeedLimiterTest, SpreadsBytesOverTime) {
  using namespace std::chrono;
  // The limit is in bytes per second. Account is handed the current time, so the test can move ten
  // seconds ahead without sleeping.
  SpeedLimiter limiter(1000);
  const auto t0 = SpeedLimiter::Clock::now();
  // Receives are kept small so that the waiting is spread evenly: 50 bytes are a twentieth of the
  // 1000 allowed per second. With no limit, below, the asked size comes back unchanged.
  EXPECT_EQ(limiter.ReceiveSize(10240), 50);
  EXPECT_EQ(duration_cast<milliseconds>(limiter.Account(500, t0)).count(), 500);
  // Two connections' bytes add up.
  EXPECT_EQ(duration_cast<milliseconds>(limiter.Account(500, t0)).count(), 1000);
  // Idle time does not build up a burst.
  const auto later = t0 + seconds(10);
  // The earlier 1000 bytes were paid for at t0 + 1 s, long before this moment. The wait therefore
  // counts from the later time, 100 bytes at 1000 per second, rather than using up the nine idle
  // seconds.
  EXPECT_EQ(duration_cast<milliseconds>(limiter.Account(100, later)).count(), 100);

  SpeedLimiter unlimited(0);
  EXPECT_FALSE(unlimited.Limited());
  EXPECT_EQ(unlimited.ReceiveSize(10240), 10240);
  EXPECT_EQ(unlimited.Account(1 << 20, t0), SpeedLimiter::Clock::duration::zero());
}

TEST(WrittenSpansTest, KnowsWhichBytesAreWrittenWhateverTheOrder) {
  using Parts = std::vector<std::pair<int64_t, int64_t>>;
  // Spans are half-open and kept sorted and merged, so touching ones become one. Within returns
  // them clipped to the asked window: 12-35 cuts 10-25 to 12-25 and 30-40 to 30-35, and the gap
  // 25-30 yields nothing.
  WrittenSpans spans;
  EXPECT_EQ(spans.Within(0, 100), Parts{});
  spans.Add(10, 20);
  spans.Add(30, 40);
  spans.Add(20, 25);  // touches the first: one span
  spans.Add(50, 50);  // nothing
  EXPECT_EQ(spans.Within(0, 100), (Parts{{10, 25}, {30, 40}}));
  EXPECT_EQ(spans.Within(12, 35), (Parts{{12, 25}, {30, 35}}));
  EXPECT_EQ(spans.Within(25, 30), Parts{});
  EXPECT_EQ(spans.Within(39, 41), (Parts{{39, 40}}));
  spans.Add(5, 60);  // covers both
  EXPECT_EQ(spans.Within(0, 100), (Parts{{5, 60}}));
  spans.Add(70, 80);
  spans.Add(60, 70);  // closes the gap between two
  EXPECT_EQ(spans.Within(0, 100), (Parts{{5, 80}}));
}

// A continued part file: only the bytes past it are planned, in as many parts as asked.
TEST(RangePlanTest, APlanCanStartPastBytesAlreadyOnDisk) {
  RangePlan one(10000, 1, 6000);
  ASSERT_EQ(one.Segments().size(), 1u);
  EXPECT_EQ(one.Segments()[0].start, 6000);
  EXPECT_EQ(one.Segments()[0].end, 10000);
  EXPECT_FALSE(one.Complete());
  RangePlan whole(10000, 1, 10000);  // every byte there: nothing to fetch
  EXPECT_TRUE(whole.Complete());
  EXPECT_FALSE(whole.ClaimFurther(0, -1, 1, true));
  // The 4000 bytes from 6000 on are divided among the four segments. Each position must begin at
  // its segment's start, not at 0, or bytes already on disk would be requested again.
  RangePlan split(10000, 4, 6000);
  ASSERT_EQ(split.Segments().size(), 4u);
  int64_t covered = 6000;
  for (const RangeSegment& s : split.Segments()) {
    EXPECT_EQ(s.start, covered);
    EXPECT_EQ(s.pos, s.start);
    covered = s.end;
  }
  EXPECT_EQ(covered, 10000);
}

// The start is the part's length less the overlap, but not below 0: 4097 - 4096 = 1, while 4096
// and anything shorter start the file over.
TEST(PartFileRulesTest, AContinuingRequestRepeatsTheLastBytes) {
  EXPECT_EQ(ResumeRangeStart(1), 0);
  EXPECT_EQ(ResumeRangeStart(4096), 0);
  EXPECT_EQ(ResumeRangeStart(4097), 1);
  EXPECT_EQ(ResumeRangeStart(100000), 100000 - kResumeOverlapBytes);
}

TEST(PartFileRulesTest, OnlyARangeOfTheSameTotalReachingPastThePartContinuesIt) {
  auto head = [](int status, std::optional<ContentRange> range) {
    ResponseHead h;
    h.status = status;
    h.contentRange = range;
    return h;
  };
  // The start that a part of 6000 bytes asks for, 1904. The last byte in a ContentRange is
  // inclusive, so 5999 just reaches the part's end and 5998 falls one byte short.
  const int64_t from = 6000 - 4096;
  const struct {
    const char* name;
    ResponseHead head;
    int64_t length;
    bool continues;
  } cases[] = {
      {"the range asked for", head(206, ContentRange{from, 9999, 10000}), 6000, true},
      {"only as far as the part", head(206, ContentRange{from, 5999, 10000}), 6000, true},
      {"short of the part's end", head(206, ContentRange{from, 5998, 10000}), 6000, false},
      {"another start", head(206, ContentRange{0, 9999, 10000}), 6000, false},
      {"another total", head(206, ContentRange{from, 10000, 10001}), 6000, false},
      {"no total", head(206, ContentRange{from, 9999, std::nullopt}), 6000, false},
      {"the whole file", head(200, std::nullopt), 6000, false},
      {"no range told", head(206, std::nullopt), 6000, false},
      {"a part longer than the file", head(206, ContentRange{from, 9999, 10000}), 10001, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnswerContinuesPart(c.head, from, c.length, 10000), c.continues) << c.name;
  }
}

TEST(PartFileRulesTest, AStoppedPartKeepsItsBytesFromTheFirstWithoutAGap) {
  WrittenSpans none;
  WrittenSpans prefix;
  prefix.Add(0, 700);
  WrittenSpans gap;  // several connections: the first stopped at 300, another wrote 500-700
  gap.Add(0, 300);
  gap.Add(500, 700);
  WrittenSpans late;  // nothing from the first byte
  late.Add(100, 700);
  const struct {
    const char* name;
    // Held by reference, so the spans above must outlive the table. In the row with the gap even
    // the first 300 bytes are given up: the result is 0, not the length of the leading span.
    // Without a known size nothing is kept either.
    const WrittenSpans& written;
    int64_t size;
    bool severalSegments;
    int64_t kept;
  } cases[] = {
      {"in order", prefix, 1000, false, 700},
      {"several segments written without a gap", prefix, 1000, true, 700},
      {"several segments with a gap", gap, 1000, true, 0},
      {"nothing written", none, 1000, false, 0},
      {"nothing from the first byte", late, 1000, false, 0},
      {"no size told", prefix, -1, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(KeptPartLength(c.written, c.size, c.severalSegments), c.kept) << c.name;
}

// Paths are relative to PICTAVO_SOURCE_DIR, or to the working directory if that is not set. A file
// that can't be opened gives an empty string rather than an error, which is why callers check the
// size before relying on a picture.
std::string SourceFile(const std::string& path) {
  const char* root = std::getenv("PICTAVO_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The piece must be at least 1, or the loop would not advance. A piece longer than the body is
// fine, since substr stops at the end.
bool CutAfterPieces(std::string_view body, size_t piece) {
  PictureEnd end;
  for (size_t at = 0; at < body.size(); at += piece) end.Add(body.substr(at, piece));
  return end.CutBeforePictureEnd();
}

// Real pictures of each format, followed a byte at a time: cut at every length short of
// the whole, even inside the first bytes, and whole at the end and after it.
TEST(PictureEndTest, EveryCutOfARealPictureIsSeenAndTheWholeIsNot) {
  const std::string jpeg = SourceFile("tools/demo_site/pictures/p01.jpg");
  const struct {
    std::string name;
    std::string picture;
    size_t alsoWholeAt = 0;  // where a first picture ends, and the two bytes after it: no start of another yet
  } pictures[] = {
      {"baseline JPEG", SourceFile("fuzz/seeds/jpeg_fuzzer/baseline_rgb.jpg")},
      {"progressive JPEG", SourceFile("fuzz/seeds/jpeg_fuzzer/progressive_rgb.jpg")},  // tables between scans
      {"JPEG with restarts", SourceFile("fuzz/seeds/jpeg_fuzzer/restarts.jpg")},
      {"CMYK JPEG", SourceFile("fuzz/seeds/jpeg_fuzzer/cmyk.jpg")},
      {"demo JPEG", jpeg},
      {"JPEGs one after the other", jpeg + SourceFile("tools/demo_site/pictures/p02.jpg"), jpeg.size()},  // as in a multi-picture file
      {"PNG", SourceFile("assets/frame.png")},
      {"GIF", SourceFile("tests/web/transfer/pictures/animated.gif")},  // two frames, extensions, a local palette
  };
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.name);
    const std::string& picture = p.picture;
    ASSERT_GT(picture.size(), 50u);
    PictureEnd end;
    EXPECT_FALSE(end.CutBeforePictureEnd());  // nothing came: nothing to tell by
    for (size_t length = 0; length < picture.size(); ++length) {
      end.Add(std::string_view(picture).substr(length, 1));
      // Two joined JPEGs count as whole where the first one ends and for two bytes more, as a
      // start marker alone doesn't yet show a second picture. From the third byte on the second
      // has begun, and the body is cut again until its last byte.
      const bool whole = length + 1 == picture.size() || (p.alsoWholeAt > 0 && length + 1 >= p.alsoWholeAt && length + 1 <= p.alsoWholeAt + 2);
      ASSERT_EQ(end.CutBeforePictureEnd(), !whole) << "after " << length + 1 << " of " << picture.size() << " bytes";
    }
    // Bytes after the end, as a phone's trailer or padding, leave the picture whole.
    end.Add(std::string(300, '\xFF') + "\xFF\xD8 trailer");
    EXPECT_FALSE(end.CutBeforePictureEnd());
    for (const size_t piece : {size_t{7}, size_t{1000}, picture.size()}) {
      EXPECT_FALSE(CutAfterPieces(picture, piece)) << "in pieces of " << piece;
      EXPECT_FALSE(CutAfterPieces(picture + std::string(4096, '\0'), piece)) << "padded, in pieces of " << piece;
      EXPECT_TRUE(CutAfterPieces(std::string_view(picture).substr(0, picture.size() * 2 / 3), piece)) << "in pieces of " << piece;
    }
  }
}

TEST(PictureEndTest, TheEndOfAnEmbeddedThumbnailIsNotThePicturesEnd) {
  const std::string photo = SourceFile("fuzz/seeds/jpeg_fuzzer/baseline_rgb.jpg");
  ASSERT_GT(photo.size(), 50u);
  // An Exif segment holding a small JPEG of its own, right after the start.
  const std::string thumbnail = std::string("\xFF\xD8\xFF\xDB\x00\x04\x01\x02", 8) + "thumbnail\xFF\xD9";
  const std::string exif = "Exif" + std::string(2, '\0') + thumbnail;
  // A JPEG segment's length includes its own two bytes but not the marker: 6 + 19 bytes of content
  // give 25 + 2 = 27, written high byte first.
  const size_t length = exif.size() + 2;
  const std::string withThumbnail = photo.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) +
                                    static_cast<char>(length & 0xFF) + exif + photo.substr(2);
  // Two bytes of start marker, four of segment marker and length, and 25 of content: 31. A body
  // cut there ends exactly in the thumbnail's end marker, so looking at the last two bytes alone
  // would call it whole.
  const size_t afterThumbnail = 2 + 4 + exif.size();
  EXPECT_TRUE(CutAfterPieces(std::string_view(withThumbnail).substr(0, afterThumbnail), 1000));
  EXPECT_TRUE(CutAfterPieces(std::string_view(withThumbnail).substr(0, afterThumbnail + 40), 1000));
  EXPECT_FALSE(CutAfterPieces(withThumbnail, 1000));
}

TEST(PictureEndTest, WhatIsNoPictureOrCannotBeFollowedIsNeverCalledCut) {
  // In doubt the answer is "not cut", so a body that can't be followed is not taken for a broken
  // download. The strings with zero bytes inside carry explicit lengths to keep those bytes.
  const std::string cases[] = {
      "",
      "until the end",
      std::string("\xFF\xD9", 2),
      "GIF is a format",
      std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + "no length",       // a segment length below its own two bytes
      std::string("\x89PNG\r\n\x1A\n\xFF\xFF\xFF\xFFIHDR", 16),       // a chunk longer than PNG allows
      std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13) + "?",   // a block GIF does not have
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(CutAfterPieces(body, 1));
    // Adding 1 delivers the body in a single piece and keeps the step above zero for the empty
    // one.
    EXPECT_FALSE(CutAfterPieces(body, body.size() + 1));
  }
  PictureEnd reused;
  reused.Add(SourceFile("assets/frame.png").substr(0, 100));
  ASSERT_TRUE(reused.CutBeforePictureEnd());
  // Clear must forget the unfinished PNG. Without it the next text would count as more bytes of
  // that picture, and the answer would still be "cut".
  reused.Clear();
  reused.Add("until the end");
  EXPECT_FALSE(reused.CutBeforePictureEnd());
}

}  // namespace
}  // namespace pictavo
