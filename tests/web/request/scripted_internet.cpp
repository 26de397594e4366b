#include "tests/web/request/scripted_internet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace pictavo::testing {
namespace {

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

// The value of a "Name: value" line of a scripted head; absent when there is none.
std::optional<std::string> HeadValue(const std::string& head, const std::string& name) {
  const std::size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + 4 + name.size();
  return head.substr(start, head.find("\r\n", start) - start);
}

}  // namespace

// Null and the empty string must look different in the log, hence the quotes around real strings.
std::string Text(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

HINTERNET ScriptedInternet::Open(const char* agent, DWORD accessType, const char* proxyList, const char* bypassList,
                                 DWORD flags) {
  log.push_back("Open " + Text(agent) + " " + std::to_string(accessType) + " " + Text(proxyList) + " " +
                Text(bypassList) + " " + std::to_string(flags));
  return failOpen ? nullptr : kRoot;
}

HINTERNET ScriptedInternet::Connect(HINTERNET root, const char* server, INTERNET_PORT port, const char* user,
                                    const char* password, DWORD service, DWORD flags, DWORD_PTR context) {
  log.push_back("Connect " + std::string(root == kRoot ? "root " : "? ") + Text(server) + " " + std::to_string(port) +
                " " + Text(user) + " " + Text(password) + " " + std::to_string(service) + " " + std::to_string(flags) +
                " " + std::to_string(context));
  server_ = server ? server : "";
  return failConnect ? nullptr : kConnection;
}

HINTERNET ScriptedInternet::OpenRequest(HINTERNET connection, const char* verb, const char* object, const char* version,
                                        const char* referrer, const char** acceptTypes, DWORD flags,
                                        DWORD_PTR context) {
  log.push_back("OpenRequest " + std::string(connection == kConnection ? "connection " : "? ") + Text(verb) + " " +
                Text(object) + " " + Text(version) + " " + Text(referrer) + " " + (acceptTypes ? "types" : "null") +
                " " + Hex(flags) + " " + std::to_string(context));
  current_ = server_ + (object ? object : "");
  delivered_ = 0;
  return failOpenRequest ? nullptr : kRequest;
}

BOOL ScriptedInternet::SendRequest(HINTERNET request, const char* headers, DWORD headersLength, void* body,
                                   DWORD bodyLength) {
  log.push_back("Send " + std::string(request == kRequest ? "request " : "? ") + std::string(headers, headersLength) +
                " | " + std::string(static_cast<const char*>(body), bodyLength));
  return TRUE;
}

BOOL ScriptedInternet::ReadFile(HINTERNET, void* buffer, DWORD bytesToRead, DWORD* bytesRead) {
  const ScriptedResponse& response = responses[current_];
  if (throwOnRead) throw std::bad_alloc();
  std::size_t n = 0;
  if (response.endless) {
    n = bytesToRead;
    std::memset(buffer, 'e', n);
  } else {
    n = std::min<std::size_t>(bytesToRead, response.body.size() - delivered_);
    std::memcpy(buffer, response.body.data() + delivered_, n);
  }
  delivered_ += n;
  *bytesRead = static_cast<DWORD>(n);
  log.push_back("Read " + std::to_string(bytesToRead) + " -> " + std::to_string(n));
  if (n == 0 && response.readFailsAtEnd) {
    SetLastError(ERROR_INTERNET_CONNECTION_RESET);
    return FALSE;
  }
  return TRUE;
}

BOOL ScriptedInternet::QueryInfo(HINTERNET, DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index) {
  const char* bytes = static_cast<const char*>(buffer);
  const bool spaces = std::string(bytes, *bufferLength) == std::string(*bufferLength, ' ');
  log.push_back("Query " + std::to_string(infoLevel) + " " + std::to_string(*bufferLength) +
                (spaces ? " spaces " : " ? ") + (index ? "index" : "null"));
  const auto& raw = responses[current_].rawHeaders;
  if (!raw) return FALSE;
  std::string answer;
  if (infoLevel == (HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER)) {
    const std::size_t space = raw->find(' ');
    if (*bufferLength < sizeof(DWORD) || space == std::string::npos) return FALSE;
    const DWORD code = std::stoul(raw->substr(space + 1, 3));
    std::memcpy(buffer, &code, sizeof code);
    *bufferLength = sizeof code;
    return TRUE;
  }
  if (infoLevel == HTTP_QUERY_CONTENT_LENGTH || infoLevel == HTTP_QUERY_TRANSFER_ENCODING) {
    const auto length =
        HeadValue(*raw, infoLevel == HTTP_QUERY_CONTENT_LENGTH ? "Content-Length" : "Transfer-Encoding");
    if (!length) {
      SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
      return FALSE;
    }
    answer = *length;
  } else if (infoLevel == HTTP_QUERY_RAW_HEADERS_CRLF) {
    answer = *raw;
  } else {
    return FALSE;
  }
  if (answer.size() + 1 > *bufferLength) {
    *bufferLength = static_cast<DWORD>(answer.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, answer.c_str(), answer.size() + 1);
  *bufferLength = static_cast<DWORD>(answer.size());
  return TRUE;
}

BOOL ScriptedInternet::SetOption(HINTERNET handle, DWORD option, void* buffer, DWORD length) {
  if (length != sizeof(DWORD)) return FALSE;
  options.emplace_back(handle, option, *static_cast<const DWORD*>(buffer));
  return TRUE;
}

BOOL ScriptedInternet::CloseHandle(HINTERNET handle) {
  log.push_back(handle == kRequest      ? "Close request"
                : handle == kConnection ? "Close connection"
                : handle == kRoot       ? "Close root"
                                        : "Close ?");
  return TRUE;
}

}  // namespace pictavo::testing
