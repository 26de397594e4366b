/*
 * Checks how an address is taken apart into host, port and path, running every row through all the
 * accessors. Scheme and host match in any letter case and the host comes back in lower case, while
 * the path keeps its case, query and fragment.
 */
#include "web/text/url_parts.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace pictavo {

namespace {

struct UrlCase {
  std::string address;
  std::string host;
  // Keeps the port text as written, even when it is empty or not a valid number, as in "h:" and
  // "h:12ab".
  std::string hostWithPort;
  // Without a colon it is 443 for https, otherwise 80. After one, leading digits count: "12ab"
  // gives 12, no digits give 0, and too large a number stops at INT_MAX.
  int port;
  std::string path;
};

TEST(UrlPartsTest, SplitsAddresses) {
  const UrlCase cases[] = {
      {"HTTP://HostA:8080/A", "hosta", "hosta:8080", 8080, "/A"},
      {"hostb", "hostb", "hostb", 80, "/"},
      {"https://h/x", "h", "h", 443, "/x"},
      {"http://h:/x", "h", "h:", 0, "/x"},
      {"https://host", "host", "host", 443, "/"},
      {"HTTPS://Secure.Example:444/p?q=1#f", "secure.example", "secure.example:444", 444, "/p?q=1#f"},
      {"http://host/a/b.html", "host", "host", 80, "/a/b.html"},
      {"http://host:8080/x?y=1", "host", "host:8080", 8080, "/x?y=1"},
      {"http://127.0.0.1:8931/qqtouxiang/", "127.0.0.1", "127.0.0.1:8931", 8931, "/qqtouxiang/"},
      {"host:81/x", "host", "host:81", 81, "/x"},
      {"http://h:12ab/", "h", "h:12ab", 12, "/"},
      {"http://[::1]:81/", "[", "[::1]:81", 81, "/"},
      {"http://h:99999999999999999999/", "h", "h:99999999999999999999", INT_MAX, "/"},
      {"", "", "", 80, "/"},
      // Hosts that also occur inside the scheme, or before it.
      {"http://t/x", "t", "t", 80, "/x"},
      {"HTTPS://S/x", "s", "s", 443, "/x"},
      {"http://http/", "http", "http", 80, "/"},
      {"go/http://go/x", "go", "go", 80, "/x"},
      {"http:///x", "", "", 80, "/x"},
  };
  for (const UrlCase& c : cases) {
    EXPECT_EQ(UrlHost(c.address), c.host) << c.address;
    EXPECT_EQ(UrlHost(c.address, true), c.hostWithPort) << c.address;
    EXPECT_EQ(UrlPort(c.address), c.port) << c.address;
    EXPECT_EQ(UrlPath(c.address), c.path) << c.address;
  }
}

}  // namespace
}  // namespace pictavo
