#pragma once
// The status line and the header lines of a response, as far as a transfer needs them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pictavo {

struct ContentRange {
  int64_t first = 0;
  int64_t last = 0;              // inclusive
  std::optional<int64_t> total;  // nullopt for "/*"
};

struct ResponseHead {
  int status = 0;
  std::optional<int64_t> contentLength;
  std::optional<ContentRange> contentRange;      // of a 206 only
  std::optional<int64_t> unsatisfiedRangeTotal;  // a 416's "Content-Range: bytes */size"
  std::string location;
  bool chunked = false;
  std::string retryAfter;  // as sent, trimmed
  std::string date;
  std::string etag;  // with its quotes, and "W/" when weak
  std::string lastModified;

  // How long the server asks a client to wait before it asks again (a 503's or 429's
  // "Retry-After": seconds, or a date, counted from the answer's own Date so that the
  // two clocks need not agree; from nowSeconds, seconds since 1970 UTC, when it has
  // none). A date already past is 0. nullopt when there is none, or it is garbage or
  // more than ten years: no server means that.
  std::optional<int64_t> RetryAfterMs(int64_t nowSeconds) const;
  // What an "If-Range" asking for more of this answer's file may carry: its ETag when
  // strong, otherwise its Last-Modified (a weak ETag cannot stand in If-Range); empty
  // when it has neither.
  std::string RangeValidator() const;
};

// The length of the head including the blank line that ends it, or 0 while the blank
// line has not arrived. searchedBefore: how many bytes an earlier call already looked
// at without finding the end, so that reading a head piece by piece stays linear.
size_t ResponseHeadLength(std::string_view received, size_t searchedBefore = 0);

// nullopt for a head that is not HTTP or whose lengths contradict each other: trusting
// such a head could put bytes at the wrong place of the file.
std::optional<ResponseHead> ParseResponseHead(std::string_view head);

}  // namespace pictavo
