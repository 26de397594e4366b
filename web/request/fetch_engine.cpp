#include "web/request/fetch_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "web/request/body_charset.h"
#include "web/request/internet_handle.h"
#include "web/request/request_flags.h"
#include "web/request/request_headers.h"
#include "web/request/response_headers.h"
#include "web/text/text_primitives.h"
#include "web/text/url_parts.h"
#include "web/text/utf8_to_gbk.h"

namespace pictavo {
namespace {

constexpr DWORD kReadBlockSize = 1024;
constexpr DWORD kRawHeaderBufferSize = 5000;

// The caller's variables for one request, or stand-ins for those the caller left out.
// A stand-in lives for one request only, so a follow-up request starts it afresh, just as
// an absent parameter is absent again in the follow-up.
struct RequestVariables {
  std::string ownExtraHeaders, ownLocation, ownReceivedCookies, ownRawHeaders;
  Bytes ownPostBytes;

  std::string& extraHeaders;
  std::string& location;
  std::string& receivedCookies;
  std::string& rawHeaders;
  Bytes& postBytes;

  explicit RequestVariables(const WebFetchParams& params)
      : extraHeaders(params.extraHeaders ? *params.extraHeaders : ownExtraHeaders),
        location(params.location ? *params.location : ownLocation),
        receivedCookies(params.receivedCookies ? *params.receivedCookies : ownReceivedCookies),
        rawHeaders(params.rawHeaders ? *params.rawHeaders : ownRawHeaders),
        postBytes(params.postBytes ? *params.postBytes : ownPostBytes) {}
  RequestVariables(const RequestVariables&) = delete;
  RequestVariables& operator=(const RequestVariables&) = delete;
};

Bytes ReadWholeBody(InternetApi& api, HINTERNET request) {
  Bytes body;
  for (;;) {
    char block[kReadBlockSize];
    DWORD delivered = 0;
    // Only the byte count ends the loop: a failed read delivers nothing.
    api.ReadFile(request, block, kReadBlockSize, &delivered);
    if (delivered == 0 || delivered > kReadBlockSize) break;
    body.append(block, delivered);
  }
  return body;
}

// The raw header block, or the untouched buffer of spaces when the platform cannot give
// it (no response, or a block that does not fit).
std::string QueryRawHeaders(InternetApi& api, HINTERNET request) {
  std::string buffer(kRawHeaderBufferSize, ' ');
  DWORD length = kRawHeaderBufferSize;
  api.QueryInfo(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length, nullptr);
  if (auto end = buffer.find('\0'); end != std::string::npos) buffer.resize(end);
  return buffer;
}

DWORD Milliseconds(std::chrono::milliseconds wait) {
  return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 1, MAXDWORD - 1));
}

// Each handle gets the limits: Windows hands a root's on to what it opens, Wine reads the
// request's own.
void SetTimeLimits(InternetApi& api, HINTERNET handle, const WebTimeLimits& limits) {
  const std::pair<DWORD, std::chrono::milliseconds> waits[] = {{INTERNET_OPTION_CONNECT_TIMEOUT, limits.connect},
                                                               {INTERNET_OPTION_SEND_TIMEOUT, limits.send},
                                                               {INTERNET_OPTION_RECEIVE_TIMEOUT, limits.receive}};
  for (const auto& [option, wait] : waits) {
    DWORD value = Milliseconds(wait);
    api.SetOption(handle, option, &value, sizeof value);
  }
}

// Opens the handles for `url`, sends the request and hands it to `receive(request, sent)`,
// then closes the request, the connection and the root, in this order. Empty optional when
// a handle could not be opened (the caller's variables are then untouched) or when
// `receive` gives nothing.
template <typename Receive>
std::optional<Bytes> RequestOnce(InternetApi& api, const std::string& url, const WebFetchParams& params,
                                 RequestVariables& vars, Receive&& receive) {
  const char* verb = params.method == 1 ? "POST" : "GET";
  const std::string agent = AgentFor(vars.extraHeaders);

  const std::string proxyList = params.proxy ? "http=" + *params.proxy : std::string();
  InternetHandle root(api, api.Open(agent.c_str(), params.proxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT,
                                    params.proxy ? proxyList.c_str() : nullptr, params.proxy ? "" : nullptr, 0));
  if (!root) return std::nullopt;
  SetTimeLimits(api, root.Get(), params.timeLimits);

  const int port = UrlPort(url);
  // A port number WinINet cannot hold would silently become another port.
  if (port < 0 || port > std::numeric_limits<INTERNET_PORT>::max()) return std::nullopt;
  const std::string host = UrlHost(url);
  InternetHandle connection(api, api.Connect(root.Get(), host.c_str(), static_cast<INTERNET_PORT>(port), nullptr,
                                             nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return std::nullopt;
  SetTimeLimits(api, connection.Get(), params.timeLimits);

  const std::string object = UrlPath(url);
  const DWORD flags = RequestFlags(url, params.sendCookies != nullptr, params.noRedirect);
  InternetHandle request(
      api, api.OpenRequest(connection.Get(), verb, object.c_str(), "HTTP/1.1", nullptr, nullptr, flags, 0));
  if (!request) return std::nullopt;
  SetTimeLimits(api, request.Get(), params.timeLimits);

  CompleteRequestHeaders(vars.extraHeaders, url, params.sendCookies);

  char noBody[1] = {0};
  BOOL sent = FALSE;
  if (params.method != 0) {
    if (vars.postBytes.empty()) vars.postBytes = params.postText;
    sent = api.SendRequest(request.Get(), vars.extraHeaders.data(), static_cast<DWORD>(vars.extraHeaders.size()),
                           vars.postBytes.data(), static_cast<DWORD>(vars.postBytes.size()));
  } else {
    sent = api.SendRequest(request.Get(), vars.extraHeaders.data(), static_cast<DWORD>(vars.extraHeaders.size()),
                           noBody, 0);
  }

  std::optional<Bytes> body = receive(request.Get(), sent != FALSE);
  request.Close();
  connection.Close();
  root.Close();
  return body;
}

// The general engine's reading: whatever arrives, and the header block as far as it fits.
std::optional<Bytes> RequestAnyBody(InternetApi& api, const std::string& url, const WebFetchParams& params,
                                    RequestVariables& vars) {
  std::optional<Bytes> body = RequestOnce(api, url, params, vars, [&](HINTERNET request, bool) {
    Bytes received = ReadWholeBody(api, request);
    vars.rawHeaders = QueryRawHeaders(api, request);
    return std::optional<Bytes>(std::move(received));
  });
  if (body) ReadResponseHeaders(vars.rawHeaders, vars.location, vars.receivedCookies, params.sendCookies);
  return body;
}

// Browsers refuse response heads larger than this; any smaller one is read whole.
constexpr DWORD kMaxHeadBytes = 256 * 1024;
constexpr DWORD kPageReadBlockSize = 64 * 1024;

// The whole raw header block, in a buffer grown to the size the platform asks for.
std::optional<std::string> QueryWholeRawHeaders(InternetApi& api, HINTERNET request) {
  for (DWORD capacity = kRawHeaderBufferSize;;) {
    std::string buffer(capacity, '\0');
    DWORD length = capacity;
    if (api.QueryInfo(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &length, nullptr)) {
      buffer.resize(std::min(length, capacity));
      if (auto end = buffer.find('\0'); end != std::string::npos) buffer.resize(end);
      return buffer;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || capacity >= kMaxHeadBytes) return std::nullopt;
    // The length asked for, at least twice the last try so that every try grows.
    capacity = std::min(kMaxHeadBytes, std::max(length, capacity * 2));
  }
}

// The announced body length; absent when there is none (a chunked body or one that ends
// when the server closes). A number too large for any body reads as the largest one.
std::optional<std::uint64_t> AnnouncedLength(InternetApi& api, HINTERNET request) {
  // A chunked body ends with its last chunk whatever length comes along, as browsers take it.
  char encoding[64] = {};
  DWORD encodingLength = sizeof encoding - 1;
  if (api.QueryInfo(request, HTTP_QUERY_TRANSFER_ENCODING, encoding, &encodingLength, nullptr)) {
    std::string value(encoding, std::min<DWORD>(encodingLength, sizeof encoding - 1));
    for (char& c : value) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (value.find("chunked") != std::string::npos) return std::nullopt;
  }
  char text[32] = {};
  DWORD length = sizeof text - 1;
  if (!api.QueryInfo(request, HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr)) return std::nullopt;
  std::uint64_t value = 0;
  bool digits = false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    digits = true;
    value = value > (UINT64_MAX - 9) / 10 ? UINT64_MAX : value * 10 + static_cast<unsigned>(*c - '0');
  }
  if (!digits) return std::nullopt;
  return value;
}

// The body of a page, whole or nothing: a failed read, fewer bytes than announced or
// more than `maxBytes` is no page. Never reads more than one byte past the bound.
std::optional<Bytes> ReadPageBody(InternetApi& api, HINTERNET request, std::size_t maxBytes) {
  const std::optional<std::uint64_t> announced = AnnouncedLength(api, request);
  if (announced && *announced > maxBytes) return std::nullopt;
  Bytes body;
  if (announced) body.reserve(static_cast<std::size_t>(*announced));
  std::vector<char> block(kPageReadBlockSize);
  for (;;) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(block.size(), maxBytes + 1 - body.size()));
    DWORD delivered = 0;
    if (!api.ReadFile(request, block.data(), wanted, &delivered) || delivered > wanted) return std::nullopt;
    if (delivered == 0) break;
    body.append(block.data(), delivered);
    if (body.size() > maxBytes) return std::nullopt;
  }
  if (announced && body.size() != *announced) return std::nullopt;
  return body;
}

// What a page request gave: its status and header block, and the body when the status
// is one that carries the page.
struct PageAnswer {
  int status = 0;
  std::string rawHeaders;
  Bytes body;
};

bool CarriesThePage(int status) { return status < 300 || status == 304; }

// One request of the program's own: sent, answered with a status and a whole head, and,
// for a status that carries the page, a whole body.
std::optional<PageAnswer> RequestPage(InternetApi& api, const std::string& url, const WebFetchParams& params,
                                      std::size_t maxBodyBytes) {
  RequestVariables vars(params);
  PageAnswer answer;
  std::optional<Bytes> body =
      RequestOnce(api, url, params, vars, [&](HINTERNET request, bool sent) -> std::optional<Bytes> {
        if (!sent) return std::nullopt;
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!api.QueryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
          return std::nullopt;
        }
        answer.status = static_cast<int>(status);
        std::optional<std::string> head = QueryWholeRawHeaders(api, request);
        if (!head) return std::nullopt;
        answer.rawHeaders = std::move(*head);
        if (!CarriesThePage(answer.status)) return Bytes();
        return ReadPageBody(api, request, maxBodyBytes);
      });
  if (!body) return std::nullopt;
  answer.body = std::move(*body);
  return answer;
}

// The value of the response's own "Location:" line; empty when there is none.
std::string LocationLine(const std::string& rawHeaders) {
  for (std::size_t start = 0; start < rawHeaders.size();) {
    std::size_t end = rawHeaders.find("\r\n", start);
    if (end == std::string::npos) end = rawHeaders.size();
    const std::string line = rawHeaders.substr(start, end - start);
    if (LowerCase(Left(line, 9)) == "location:") return Trim(line.substr(9));
    start = end + 2;
  }
  return {};
}

Bytes InGbk(Bytes body, const std::string& rawHeaders) {
  if (BodyIsUtf8(body, rawHeaders)) return Utf8ToGbk(body);
  return body;
}

}  // namespace

std::string ResolveRedirect(const std::string& address, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const std::size_t schemeEnd = address.find("://");
  const std::string scheme = schemeEnd == std::string::npos ? "http" : address.substr(0, schemeEnd);
  if (location.rfind("//", 0) == 0) return scheme + ":" + location;
  const std::string origin = scheme + "://" + UrlHost(address, true);
  if (location.rfind("/", 0) == 0) return origin + location;
  std::string path = UrlPath(address);
  path = path.substr(0, path.find('?'));
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

std::optional<Bytes> FetchPageBody(InternetApi& api, const std::string& url, std::size_t maxBodyBytes,
                                   const WebTimeLimits& limits) {
  // Nothing thrown here (a body too large to hold) may reach the worker thread that asked.
  try {
    WebFetchParams params;
    params.noRedirect = true;  // counted here, never followed by the platform
    params.timeLimits = limits;
    std::string address = url;
    for (int redirects = 0;; ++redirects) {
      std::optional<PageAnswer> answer = RequestPage(api, address, params, maxBodyBytes);
      if (!answer || answer->status == 0 || answer->status >= 400) return std::nullopt;
      if (!CarriesThePage(answer->status)) {
        const std::string location = LocationLine(answer->rawHeaders);
        if (location.empty() || redirects >= kMaxPageRedirects) return std::nullopt;
        address = ResolveRedirect(address, location);
        continue;
      }
      return InGbk(std::move(answer->body), answer->rawHeaders);
    }
  } catch (...) {
    return std::nullopt;
  }
}

Bytes FetchBody(InternetApi& api, const std::string& url, const WebFetchParams& params) {
  std::string address = url;
  for (int followUps = 0;; ++followUps) {
    RequestVariables vars(params);
    std::optional<Bytes> body = RequestAnyBody(api, address, params, vars);
    if (!body) return {};
    if (followUps < kMaxPermanentRedirects && IsPermanentRedirect(vars.rawHeaders)) {
      // The Location value is taken as the new origin; path and query stay.
      address = vars.location + UrlPath(address);
      vars.location.clear();
      continue;
    }
    if (BodyIsUtf8(*body, vars.rawHeaders)) return Utf8ToGbk(*body);
    return std::move(*body);
  }
}

}  // namespace pictavo
