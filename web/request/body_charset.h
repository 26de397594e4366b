#pragma once
// Whether a response body is UTF-8 and is to be converted to GBK.

#include <string>

#include "base/bytes.h"

namespace pictavo {

// Bodies (or declarations) further in than this do not count.
inline constexpr std::size_t kUtf8MarkerWindow = 500;

// True when the exact bytes "utf-8" first occur in the body at a position below 500
// (counted from 1), or when the header block names "utf-8" in any case.
bool BodyIsUtf8(const Bytes& body, const std::string& rawHeaders);

}  // namespace pictavo
