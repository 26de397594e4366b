#pragma once
// The request's own header lines: which agent string the root handle is opened with, and
// the default lines the engine adds to the caller's block.

#include <string>

namespace pictavo {

// `DefaultUserAgent`, unless the block holds a "User-Agent:" line (any case); then that
// line's value. The line itself stays in the block and is sent as well.
std::string AgentFor(const std::string& extraHeaders);

// Appends, each only when its name does not occur yet (case-sensitive), the lines
// "Referer: <url>", "Accept: */*", "Accept-Language: zh-cn" and
// "Content-Type: application/x-www-form-urlencoded", then "Cookie: <sendCookies>" whenever
// those cookies are not empty. Lines are joined by CR LF, with none at the end.
void CompleteRequestHeaders(std::string& extraHeaders, const std::string& url, const std::string* sendCookies);

}  // namespace pictavo
