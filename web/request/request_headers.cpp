#include "web/request/request_headers.h"

#include "web/request/default_user_agent.h"
#include "web/text/extract_between.h"
#include "web/text/header_value.h"
#include "web/text/text_primitives.h"

namespace pictavo {

std::string AgentFor(const std::string& extraHeaders) {
  const TextPos at = Find(extraHeaders, "User-Agent:", 1, true);
  if (at == kNotFound) return DefaultUserAgent;
  std::string agent = Trim(ExtractBetween(extraHeaders, "User-Agent:", "\r\n"));
  if (!agent.empty()) return agent;
  // The line is the last one, or its name is not written "User-Agent": its value runs
  // to the end of that line. (The value after the first colon of the whole block would
  // hand the agent the text of other lines, line breaks included.)
  const TextPos lineEnd = Find(extraHeaders, "\r\n", at);
  const std::string line = lineEnd == kNotFound ? Middle(extraHeaders, at, static_cast<TextPos>(extraHeaders.size()))
                                                : Middle(extraHeaders, at, lineEnd - at);
  return HeaderValue(line);
}

void CompleteRequestHeaders(std::string& extraHeaders, const std::string& url, const std::string* sendCookies) {
  if (Find(extraHeaders, "Referer:") == kNotFound) {
    extraHeaders += extraHeaders.empty() ? "Referer: " : "\r\nReferer: ";
    extraHeaders += url;
  }
  if (Find(extraHeaders, "Accept:") == kNotFound) extraHeaders += "\r\nAccept: */*";
  if (Find(extraHeaders, "Accept-Language:") == kNotFound) {
    extraHeaders += "\r\nAccept-Language: zh-cn";
  }
  if (Find(extraHeaders, "Content-Type:") == kNotFound) {
    extraHeaders += "\r\nContent-Type: application/x-www-form-urlencoded";
  }
  if (sendCookies != nullptr && !sendCookies->empty()) {
    extraHeaders += "\r\nCookie: " + *sendCookies;
  }
}

}  // namespace pictavo
