#include "web/transfer/http/http_response_head.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "web/transfer/http/decimal_digits.h"
#include "web/transfer/http/http_date.h"

namespace pictavo {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Lines are split at "\n", so the "\r" of a CRLF is still at the back and has to go here.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// 18 digits at most keep any count inside int64_t.
std::optional<int64_t> ParseCount(std::string_view digits) { return DecimalDigitsValue<int64_t>(digits, 1, 18); }

// "bytes first-last/total" or "bytes first-last/*".
std::optional<ContentRange> ParseContentRange(std::string_view value) {
  if (value.size() < 6 || !EqualsNoCase(value.substr(0, 6), "bytes ")) return std::nullopt;
  value = Trim(value.substr(6));
  const size_t dash = value.find('-');
  const size_t slash = value.find('/');
  // The slash must come after the dash, or the length slash - dash - 1 below would wrap around.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  ContentRange range;
  auto first = ParseCount(value.substr(0, dash));
  auto last = ParseCount(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  range.first = *first;
  range.last = *last;
  std::string_view total = value.substr(slash + 1);
  if (total != "*") {
    range.total = ParseCount(total);
    // last is inclusive, so the total must be larger: "bytes 0-99/100" passes and "bytes 0-99/99"
    // is refused.
    if (!range.total || *range.total <= range.last) return std::nullopt;
  }
  return range;
}

// A 416's "bytes */size": the size of the whole file.
std::optional<int64_t> ParseUnsatisfiedRange(std::string_view value) {
  if (value.size() < 6 || !EqualsNoCase(value.substr(0, 6), "bytes ")) return std::nullopt;
  value = Trim(value.substr(6));
  if (value.size() < 3 || value.substr(0, 2) != "*/") return std::nullopt;
  return ParseCount(value.substr(2));
}

}  // namespace

std::optional<int64_t> ResponseHead::RetryAfterMs(int64_t nowSeconds) const {
  constexpr int64_t kMostSeconds = int64_t{10} * 366 * 24 * 3600;
  std::optional<int64_t> seconds = ParseCount(retryAfter);
  if (!seconds) {
    const std::optional<int64_t> until = ParseHttpDate(retryAfter);
    if (!until) return std::nullopt;
    const std::optional<int64_t> sent = ParseHttpDate(date);
    seconds = std::max<int64_t>(0, *until - sent.value_or(nowSeconds));
  }
  if (*seconds > kMostSeconds) return std::nullopt;
  return *seconds * 1000;
}

std::string ResponseHead::RangeValidator() const {
  const bool strong = etag.size() >= 2 && etag.front() == '"' && etag.back() == '"';
  return strong ? etag : lastModified;
}

size_t ResponseHeadLength(std::string_view received, size_t searchedBefore) {
  // The blank line may have begun in the last bytes looked at: "\n\r" awaits its "\n".
  for (size_t i = searchedBefore >= 2 ? searchedBefore - 2 : 0; i < received.size(); ++i) {
    if (received[i] != '\n') continue;
    // A bare "\n\n" ends the head as well as "\n\r\n". The result counts the blank line, so the
    // body starts at that index.
    if (i + 1 < received.size() && received[i + 1] == '\n') return i + 2;
    if (i + 2 < received.size() && received[i + 1] == '\r' && received[i + 2] == '\n') return i + 3;
  }
  return 0;
}

std::optional<ResponseHead> ParseResponseHead(std::string_view head) {
  ResponseHead result;
  size_t lineEnd = head.find('\n');
  std::string_view statusLine = Trim(head.substr(0, lineEnd));
  if (statusLine.size() < 12 || statusLine.substr(0, 5) != "HTTP/") return std::nullopt;
  const size_t blank = statusLine.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string_view code = statusLine.substr(blank + 1, 3);
  auto status = ParseCount(code);
  if (!status || code.size() != 3 || (statusLine.size() > blank + 4 && statusLine[blank + 4] != ' ')) {
    return std::nullopt;
  }
  result.status = static_cast<int>(*status);

  while (lineEnd != std::string_view::npos) {
    const size_t start = lineEnd + 1;
    lineEnd = head.find('\n', start);
    std::string_view line =
        head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = Trim(line.substr(0, colon));
    std::string_view value = Trim(line.substr(colon + 1));
    if (EqualsNoCase(name, "Content-Length")) {
      auto length = ParseCount(value);
      if (!length || (result.contentLength && *result.contentLength != *length)) return std::nullopt;
      result.contentLength = length;
    } else if (EqualsNoCase(name, "Content-Range")) {
      // Only a 206 carries part of the file. On a 200 the body is the whole file whatever
      // the header says, and taking the range for its length would cut the file short.
      if (result.status == 206) {
        result.contentRange = ParseContentRange(value);
        if (!result.contentRange) return std::nullopt;
      } else if (result.status == 416) {
        result.unsatisfiedRangeTotal = ParseUnsatisfiedRange(value);
      }
    } else if (EqualsNoCase(name, "Location")) {
      result.location = std::string(value);
    } else if (EqualsNoCase(name, "Retry-After")) {
      result.retryAfter = std::string(value);
    } else if (EqualsNoCase(name, "Date")) {
      result.date = std::string(value);
    } else if (EqualsNoCase(name, "ETag")) {
      result.etag = std::string(value);
    } else if (EqualsNoCase(name, "Last-Modified")) {
      result.lastModified = std::string(value);
    } else if (EqualsNoCase(name, "Transfer-Encoding")) {
      // Only chunked framing can be undone here; a compressed body would be saved as garbage.
      if (EqualsNoCase(value, "chunked")) {
        result.chunked = true;
      } else if (!EqualsNoCase(value, "identity")) {
        return std::nullopt;
      }
    }
  }
  if (result.contentRange && result.contentLength &&
      *result.contentLength != result.contentRange->last - result.contentRange->first + 1) {
    return std::nullopt;
  }
  return result;
}

}  // namespace pictavo
