#pragma once
// WebFetch against a loopback server that records what arrives on the wire: replies to
// route, and the lines of a recorded request head. Wine's WinINet adds lines of its own
// (Host, and whatever else a version adds); the assertions look at the engine's lines,
// not at those.

#include <string>
#include <vector>

#include "tests/support/loopback_http_server.h"

namespace pictavo::testing {

inline constexpr char kDefaultBlock[] =
    "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

// "中文" in UTF-8 and in GBK.
inline const std::string kUtf8Chinese = "\xE4\xB8\xAD\xE6\x96\x87";
inline const std::string kGbkChinese = "\xD6\xD0\xCE\xC4";

// "Name: value\r\n" lines for a reply.
std::string Lines(const std::vector<std::string>& lines);

Reply Ok(const std::string& body, const std::vector<std::string>& headers = {});

std::string RequestLine(const RecordedRequest& request);

// Every value sent under this header name, in order (the name compared without case).
std::vector<std::string> HeaderValues(const RecordedRequest& request, const std::string& name);

// The header lines the engine itself put on the wire, in order: everything except the
// lines Wine's WinINet adds by itself.
std::vector<std::string> EngineLines(const RecordedRequest& request);

}  // namespace pictavo::testing
