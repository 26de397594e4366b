#pragma once
// The dates HTTP heads carry ("Date", "Retry-After", "Last-Modified"), as seconds since
// 1970-01-01 UTC.

#include <cstdint>
#include <optional>
#include <string_view>

namespace pictavo {

// The preferred form "Sun, 06 Nov 1994 08:49:37 GMT", and the two older forms servers
// still send: "Sunday, 06-Nov-94 08:49:37 GMT" and asctime's "Sun Nov  6 08:49:37 1994".
// nullopt for anything else, including a day the month does not have.
std::optional<int64_t> ParseHttpDate(std::string_view text);

}  // namespace pictavo
