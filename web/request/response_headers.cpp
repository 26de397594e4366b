#include "web/request/response_headers.h"

#include "web/text/cookies.h"
#include "web/text/extract_between.h"
#include "web/text/header_value.h"
#include "web/text/text_primitives.h"

namespace pictavo {

void ReadResponseHeaders(const std::string& rawHeaders, std::string& location, std::string& receivedCookies,
                         std::string* sendCookies) {
  receivedCookies.clear();
  for (std::string_view line : SplitViews(rawHeaders, "\r\n")) {
    if (Find(line, "Location:") != kNotFound) location = HeaderValue(line);
    if (Find(line, "Set-Cookie") != kNotFound) {
      receivedCookies += Trim(ExtractBetween(line, "Set-Cookie:", ";"));
      receivedCookies += "; ";
    }
  }
  receivedCookies = Left(receivedCookies, static_cast<TextPos>(receivedCookies.size()) - 2);
  if (sendCookies != nullptr) MergeCookies(*sendCookies, receivedCookies);
  if (location.empty()) location = rawHeaders;
}

bool IsPermanentRedirect(const std::string& rawHeaders) {
  return ExtractBetween(rawHeaders, "HTTP/1.1 ", " Moved") == "301";
}

}  // namespace pictavo
