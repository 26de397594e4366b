// Chunked bodies, decoded whatever way their bytes arrive, and broken framing refused.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "web/transfer/http/chunked_body_decoder.h"

namespace pictavo {
namespace {

// Feeds hand-written wire text to a decoder and checks both its verdict and the text it appends to
// out. One decoder keeps its place from call to call, so a size line, extension or trailer may be
// split at any byte.
TEST(ChunkedBodyDecoderTest, DecodesWhateverWayTheBytesArrive) {
  const std::string wire = "5;ext=1\r\nhello\r\n7\r\n, world\r\n0\r\nTrailer: x\r\n\r\n";
  for (size_t piece : {1u, 2u, 3u, 7u, 100u}) {
    SCOPED_TRACE(piece);
    ChunkedBodyDecoder decoder;
    std::string out;
    ChunkedBodyDecoder::Result result = ChunkedBodyDecoder::Result::kMore;
    for (size_t at = 0; at < wire.size(); at += piece) {
      result = decoder.Feed(std::string_view(wire).substr(at, piece), out);
      // The wire is 45 bytes and done only at its last: in pieces of 7, the six pieces up to byte
      // 42 must each ask for more.
      if (at + piece < wire.size()) {
        ASSERT_EQ(result, ChunkedBodyDecoder::Result::kMore);
      }
    }
    EXPECT_EQ(result, ChunkedBodyDecoder::Result::kDone);
    EXPECT_EQ(out, "hello, world");
  }
}

TEST(ChunkedBodyDecoderTest, RejectsBrokenFraming) {
  for (const char* wire : {"zz\r\n", "5\r\nhelloXX", "\r\n", "1000000000000000\r\n"}) {
    SCOPED_TRACE(wire);
    ChunkedBodyDecoder decoder;
    std::string out;
    EXPECT_EQ(decoder.Feed(wire, out), ChunkedBodyDecoder::Result::kBad);
  }
  // Sizes are hex, so "a" promises ten bytes; with five come, the body is unfinished, not bad.
  ChunkedBodyDecoder truncated;
  std::string out;
  EXPECT_EQ(truncated.Feed("a\r\n12345", out), ChunkedBodyDecoder::Result::kMore);
}

}  // namespace
}  // namespace pictavo
