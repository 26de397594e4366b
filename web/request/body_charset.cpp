#include "web/request/body_charset.h"

#include "web/text/text_find.h"

namespace pictavo {

bool BodyIsUtf8(const Bytes& body, const std::string& rawHeaders) {
  // A plain byte search: the body is not yet known to be GBK, and a UTF-8 character
  // before the marker must not be read as a double-byte GBK character swallowing it.
  const std::size_t at = body.find("utf-8");
  if (at != Bytes::npos && at + 1 < kUtf8MarkerWindow) return true;
  return Find(rawHeaders, "utf-8", 1, true) != kNotFound;
}

}  // namespace pictavo
