#include "tests/web/request/web_fetch_test_support.h"

#include <cctype>

namespace pictavo::testing {
namespace {

// The request line and header lines of a recorded request head, in order.
std::vector<std::string> HeadLines(const RecordedRequest& request) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = request.raw.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    lines.push_back(request.raw.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

Reply Ok(const std::string& body, const std::vector<std::string>& headers) {
  return Reply::Status(200, Lines(headers), body);
}

std::string RequestLine(const RecordedRequest& request) {
  const auto lines = HeadLines(request);
  return lines.empty() ? std::string() : lines.front();
}

std::vector<std::string> HeaderValues(const RecordedRequest& request, const std::string& name) {
  std::vector<std::string> values;
  const auto lines = HeadLines(request);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string::npos || colon != name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < colon; ++k) {
      same = same &&
             std::tolower(static_cast<unsigned char>(lines[i][k])) == std::tolower(static_cast<unsigned char>(name[k]));
    }
    if (!same) continue;
    std::size_t v = colon + 1;
    while (v < lines[i].size() && lines[i][v] == ' ') ++v;
    values.push_back(lines[i].substr(v));
  }
  return values;
}

std::vector<std::string> EngineLines(const RecordedRequest& request) {
  std::vector<std::string> lines;
  const auto head = HeadLines(request);
  for (std::size_t i = 1; i < head.size(); ++i) {
    const std::string& line = head[i];
    if (line.rfind("Host:", 0) == 0 || line.rfind("User-Agent:", 0) == 0 || line.rfind("Cache-Control:", 0) == 0 ||
        line.rfind("Pragma:", 0) == 0 || line.rfind("Connection:", 0) == 0 || line.rfind("Content-Length:", 0) == 0) {
      continue;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace pictavo::testing
