// The request text sent directly, to a proxy and for a tunnel, byte for byte.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "web/transfer/http/http_address.h"
#include "web/transfer/http/http_request_text.h"

namespace pictavo {
namespace {

// Compares whole request texts built from parsed addresses. A direct request sends the path and
// names the host on a line of its own, a proxy request puts the absolute address in its first
// line, and a tunnel request gives host and port alone. The texts are compared exactly, so the
// order of the lines and the closing blank line are fixed here too.
TEST(HttpRequestTextTest, DirectRequestLinesInOrder) {
  const HttpAddress address = *ParseHttpAddress("http://host/dir/pic.jpg");
  EXPECT_EQ(BuildDirectRequest(address, "http://host/dir", std::nullopt),
            "GET /dir/pic.jpg HTTP/1.1\r\n"
            "Host: host\r\n"
            "Accept: */*\r\n"
            "Referer: http://host/dir\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
            "Pragma: no-cache\r\n"
            "Cache-Control: no-cache\r\n"
            "Connection: close\r\n\r\n");
  const HttpAddress withPort = *ParseHttpAddress("http://host:8931/p.jpg");
  EXPECT_EQ(BuildDirectRequest(withPort, "http://ref", 12345),
            "GET /p.jpg HTTP/1.1\r\n"
            "Host: host:8931\r\n"
            "Accept: */*\r\n"
            "Referer: http://ref\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
            "Range: bytes=12345-\r\n"
            "Pragma: no-cache\r\n"
            "Cache-Control: no-cache\r\n"
            "Connection: close\r\n\r\n");
  // The Host line leaves out only the scheme's own default port.
  const std::pair<const char*, const char*> hosts[] = {
      {"https://host/p.jpg", "Host: host\r\n"},
      {"https://host:80/p.jpg", "Host: host:80\r\n"},
      {"http://host:443/p.jpg", "Host: host:443\r\n"},
  };
  for (const auto& [url, line] : hosts) {
    // The line is searched for with its line end, so "Host: host\r\n" cannot match a Host line
    // that goes on with a port.
    EXPECT_NE(BuildDirectRequest(*ParseHttpAddress(url), "r", std::nullopt).find(line), std::string::npos) << url;
  }
}

// If-Range follows the Range it belongs to, and goes only with one; a validator that
// could end the line early is left out rather than sent.
TEST(HttpRequestTextTest, IfRangeGoesWithARangeOnly) {
  const HttpAddress address = *ParseHttpAddress("http://host/p.jpg");
  const std::string ranged = BuildDirectRequest(address, "r", 100, "\"v1\"");
  EXPECT_NE(ranged.find("Range: bytes=100-\r\nIf-Range: \"v1\"\r\nPragma: no-cache\r\n"), std::string::npos);
  EXPECT_EQ(BuildDirectRequest(address, "r", std::nullopt, "\"v1\""), BuildDirectRequest(address, "r", std::nullopt));
  EXPECT_EQ(BuildDirectRequest(address, "r", 100, ""), BuildDirectRequest(address, "r", 100));
  EXPECT_EQ(BuildDirectRequest(address, "r", 100, "\"v1\"\r\nX-Evil: 1"), BuildDirectRequest(address, "r", 100));
}

TEST(HttpRequestTextTest, ProxyRequestCarriesTheFullAddress) {
  const HttpAddress address = *ParseHttpAddress("http://host/dir/pic.jpg");
  EXPECT_EQ(BuildProxyRequest(address),
            "GET http://host/dir/pic.jpg HTTP/1.1\r\n"
            "Host: host\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
            "Proxy-Connection: Keep-Alive\r\n\r\n");
}

TEST(HttpRequestTextTest, TunnelRequestNamesOnlyHostAndPort) {
  // The proxy learns where the tunnel goes, never the path: that travels inside TLS.
  EXPECT_EQ(BuildTunnelRequest(*ParseHttpAddress("https://host/dir/pic.jpg?a=1")),
            "CONNECT host:443 HTTP/1.1\r\n"
            "Host: host:443\r\n"
            "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
            "Proxy-Connection: Keep-Alive\r\n\r\n");
  EXPECT_EQ(
      BuildTunnelRequest(*ParseHttpAddress("https://h:8443/p")).rfind("CONNECT h:8443 HTTP/1.1\r\nHost: h:8443\r\n", 0),
      0u);
}

}  // namespace
}  // namespace pictavo
