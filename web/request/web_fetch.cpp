#include "web/request/web_fetch.h"

#include "web/request/fetch_engine.h"

#include <algorithm>
#include "web/text/text_primitives.h"

namespace pictavo {

std::string WebFetch(const std::string& url, const WebFetchParams& params) {
  return TextOfBytes(FetchBody(SystemInternetApi(), url, params));
}

Bytes WebFetchBytes(const std::string& url, const WebFetchParams& params) {
  return FetchBody(SystemInternetApi(), url, params);
}

std::optional<std::string> WebFetchPage(const std::string& url, const WebTimeLimits& limits) {
  std::optional<Bytes> body = FetchPageBody(SystemInternetApi(), url, kMaxPageBytes, limits);
  // Cut in place: a page may be megabytes long.
  if (body) body->resize(std::min(body->size(), body->find('\0')));
  return body;
}

std::optional<Bytes> WebFetchPageBytes(const std::string& url, const WebTimeLimits& limits) {
  return FetchPageBody(SystemInternetApi(), url, kMaxPageBytes, limits);
}

}  // namespace pictavo
