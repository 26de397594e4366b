#include "web/transfer/http/http_request_text.h"

namespace pictavo {

std::string BuildDirectRequest(const HttpAddress& address, std::string_view referer, std::optional<int64_t> rangeStart,
                               std::string_view ifRange) {
  std::string request;
  request.reserve(320);
  request += "GET " + address.path + " HTTP/1.1\r\n";
  request += "Host: " + HostHeaderOf(address) + "\r\n";
  request += "Accept: */*\r\n";
  request += "Referer: ";
  request += referer;
  request += "\r\n";
  request += "User-Agent: ";
  request += kTransferUserAgent;
  request += "\r\n";
  if (rangeStart) request += "Range: bytes=" + std::to_string(*rangeStart) + "-\r\n";
  if (rangeStart && !ifRange.empty() && !HasControlBytes(ifRange)) {
    request += "If-Range: ";
    request += ifRange;
    request += "\r\n";
  }
  request += "Pragma: no-cache\r\n";
  request += "Cache-Control: no-cache\r\n";
  request += "Connection: close\r\n\r\n";
  return request;
}

std::string BuildProxyRequest(const HttpAddress& address) {
  std::string request;
  request += "GET " + AbsoluteAddressOf(address) + " HTTP/1.1\r\n";
  request += "Host: " + HostHeaderOf(address) + "\r\n";
  request += "User-Agent: ";
  request += kTransferUserAgent;
  request += "\r\n";
  request += "Proxy-Connection: Keep-Alive\r\n\r\n";
  return request;
}

std::string BuildTunnelRequest(const HttpAddress& address) {
  // CONNECT needs the port even when it is the default, so HostHeaderOf, which would drop 443,
  // does not serve here.
  const std::string target = address.host + ":" + std::to_string(address.port);
  std::string request;
  request += "CONNECT " + target + " HTTP/1.1\r\n";
  request += "Host: " + target + "\r\n";
  request += "User-Agent: ";
  request += kTransferUserAgent;
  request += "\r\n";
  request += "Proxy-Connection: Keep-Alive\r\n\r\n";
  return request;
}

}  // namespace pictavo
