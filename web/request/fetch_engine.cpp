#include "web/request/fetch_engine.h"

#include <limits>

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

// One request at `url`. Empty optional when a handle could not be opened; the caller's
// variables are then untouched.
std::optional<Bytes> RequestOnce(InternetApi& api, const std::string& url,
                                 const WebFetchParams& params, RequestVariables& vars) {
    const char* verb = params.method == 1 ? "POST" : "GET";
    const std::string agent = AgentFor(vars.extraHeaders);

    const std::string proxyList = params.proxy ? "http=" + *params.proxy : std::string();
    InternetHandle root(api, api.Open(agent.c_str(),
                                      params.proxy ? INTERNET_OPEN_TYPE_PROXY
                                                   : INTERNET_OPEN_TYPE_DIRECT,
                                      params.proxy ? proxyList.c_str() : nullptr,
                                      params.proxy ? "" : nullptr, 0));
    if (!root) return std::nullopt;

    const int port = UrlPort(url);
    // A port number WinINet cannot hold would silently become another port.
    if (port < 0 || port > std::numeric_limits<INTERNET_PORT>::max()) return std::nullopt;
    const std::string host = UrlHost(url);
    InternetHandle connection(api, api.Connect(root.Get(), host.c_str(),
                                               static_cast<INTERNET_PORT>(port), nullptr,
                                               nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection) return std::nullopt;

    const std::string object = UrlPath(url);
    const DWORD flags = RequestFlags(url, params.sendCookies != nullptr, params.noRedirect);
    InternetHandle request(api, api.OpenRequest(connection.Get(), verb, object.c_str(),
                                                "HTTP/1.1", nullptr, nullptr, flags, 0));
    if (!request) return std::nullopt;

    CompleteRequestHeaders(vars.extraHeaders, url, params.sendCookies);

    char noBody[1] = {0};
    if (params.method != 0) {
        if (vars.postBytes.empty()) vars.postBytes = params.postText;
        api.SendRequest(request.Get(), vars.extraHeaders.data(),
                        static_cast<DWORD>(vars.extraHeaders.size()), vars.postBytes.data(),
                        static_cast<DWORD>(vars.postBytes.size()));
    } else {
        api.SendRequest(request.Get(), vars.extraHeaders.data(),
                        static_cast<DWORD>(vars.extraHeaders.size()), noBody, 0);
    }

    Bytes body = ReadWholeBody(api, request.Get());
    vars.rawHeaders = QueryRawHeaders(api, request.Get());
    request.Close();
    connection.Close();
    root.Close();

    ReadResponseHeaders(vars.rawHeaders, vars.location, vars.receivedCookies, params.sendCookies);
    return body;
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

int ResponseStatus(const std::string& rawHeaders) {
    if (rawHeaders.rfind("HTTP/", 0) != 0) return 0;
    const std::size_t space = rawHeaders.find(' ');
    if (space == std::string::npos || space + 4 > rawHeaders.size()) return 0;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (rawHeaders[i] < '0' || rawHeaders[i] > '9') return 0;
        code = code * 10 + (rawHeaders[i] - '0');
    }
    return code;
}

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

std::optional<Bytes> FetchPageBody(InternetApi& api, const std::string& url) {
    WebFetchParams params;
    params.noRedirect = true;  // counted here, never followed by the platform
    std::string address = url;
    for (int redirects = 0;; ++redirects) {
        RequestVariables vars(params);
        std::optional<Bytes> body = RequestOnce(api, address, params, vars);
        if (!body) return std::nullopt;
        const int status = ResponseStatus(vars.rawHeaders);
        if (status == 0 || status >= 400) return std::nullopt;
        if (status >= 300 && status != 304) {
            const std::string location = LocationLine(vars.rawHeaders);
            if (location.empty() || redirects >= kMaxPageRedirects) return std::nullopt;
            address = ResolveRedirect(address, location);
            continue;
        }
        return InGbk(std::move(*body), vars.rawHeaders);
    }
}

Bytes FetchBody(InternetApi& api, const std::string& url, const WebFetchParams& params) {
    std::string address = url;
    for (int followUps = 0;; ++followUps) {
        RequestVariables vars(params);
        std::optional<Bytes> body = RequestOnce(api, address, params, vars);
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
