// Addresses: what is taken apart, where a redirect leads, the default referer and a proxy.

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "web/transfer/http/http_address.h"

namespace pictavo {
namespace {

// Each row is parsed by itself. Path and query come back together, the fragment is dropped and a
// space turns into "%20", so "/a b.jpg#frag" gives "/a%20b.jpg". The scheme matches in either
// case, while the host keeps the case it was written in.
TEST(HttpAddressTest, TakesApartWhatItHandlesAndRefusesTheRest) {
  struct Case {
    const char* url;
    // When false, the fields after it are placeholders that are not compared.
    bool ok;
    bool secure;
    const char* host;
    // Without a port in the address this is 80, or 443 when secure. The rows hold both edges of
    // the range: 65535 is taken, 0 and 65536 are refused, and so is a ":" with no digits after it.
    int port;
    const char* path;
  };
  const Case cases[] = {
      {"http://host/dir/pic.jpg", true, false, "host", 80, "/dir/pic.jpg"},
      {"HTTP://Host:8080/a?b=c", true, false, "Host", 8080, "/a?b=c"},
      {"http://127.0.0.1:65535/", true, false, "127.0.0.1", 65535, "/"},
      {"http://h/a b.jpg#frag", true, false, "h", 80, "/a%20b.jpg"},
      {"https://host/pic.jpg", true, true, "host", 443, "/pic.jpg"},
      {"HTTPS://Host:8443/a", true, true, "Host", 8443, "/a"},
      {"https://host", false, false, "", 0, ""},
      {"https:/host/a", false, false, "", 0, ""},
      {"ftp://host/pic.jpg", false, false, "", 0, ""},
      {"", false, false, "", 0, ""},
      {"http://host", false, false, "", 0, ""},
      {"http:///pic.jpg", false, false, "", 0, ""},
      {"http://host:/pic.jpg", false, false, "", 0, ""},
      {"http://host:0/pic.jpg", false, false, "", 0, ""},
      {"http://host:65536/pic.jpg", false, false, "", 0, ""},
      {"http://host:8x/pic.jpg", false, false, "", 0, ""},
      // A host with a ':' of its own could not be written back as the same address.
      {"http://a:b:80/pic.jpg", false, false, "", 0, ""},
      {"http://a::80/pic.jpg", false, false, "", 0, ""},
      {"http://:80/pic.jpg", false, false, "", 0, ""},
      {"https://a:b/pic.jpg", false, false, "", 0, ""},
      {"host/pic.jpg", false, false, "", 0, ""},
      {"http://host/pic.jpg\r\nX-Evil: 1", false, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<HttpAddress> address = ParseHttpAddress(c.url);
    // ASSERT rather than EXPECT: a mismatch leaves the test here, so the lines below never
    // dereference an empty optional.
    ASSERT_EQ(address.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(address->secure, c.secure);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->path, c.path);
  }
}

TEST(HttpAddressTest, ResolvesRedirectTargets) {
  struct Case {
    const char* location;
    const char* expected;  // "" for refused
  };
  const auto expectResolved = [](const char* page, std::initializer_list<Case> cases) {
    // Dereferenced unchecked, so a page passed in must be one that ParseHttpAddress accepts.
    const HttpAddress from = *ParseHttpAddress(page);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.location);
      std::optional<HttpAddress> next = ResolveLocation(from, c.location);
      EXPECT_EQ(next ? AbsoluteAddressOf(*next) : std::string(), c.expected);
    }
  };
  // The "/" inside the query must not count as a folder: "near.jpg" lands in "/dir/sub/", not
  // after "x=1/". A "../" is joined on as it is, not folded away.
  expectResolved("http://site:81/dir/sub/pic.jpg?x=1/2", {
                                                             {"http://other/x.jpg", "http://other/x.jpg"},
                                                             {"//cdn:90/y.jpg", "http://cdn:90/y.jpg"},
                                                             {"/root.jpg", "http://site:81/root.jpg"},
                                                             {"near.jpg", "http://site:81/dir/sub/near.jpg"},
                                                             {"../up.jpg", "http://site:81/dir/sub/../up.jpg"},
                                                             {"https://secure/x.jpg", "https://secure/x.jpg"},
                                                             {"https://secure:443/x.jpg", "https://secure/x.jpg"},
                                                             {"https://secure:80/x.jpg", "https://secure:80/x.jpg"},
                                                             {"", ""},
                                                         });
  // From a TLS page, addresses without a scheme stay on TLS.
  expectResolved("https://site:8443/dir/pic.jpg", {
                                                      {"//cdn/y.jpg", "https://cdn/y.jpg"},
                                                      {"/root.jpg", "https://site:8443/root.jpg"},
                                                      {"near.jpg", "https://site:8443/dir/near.jpg"},
                                                      {"http://plain/x.jpg", "http://plain/x.jpg"},
                                                  });
}

TEST(HttpAddressTest, DefaultRefererAndProxyEndpoint) {
  // The referer is the address up to its last "/", without that slash, so an address ending in "/"
  // loses only the slash.
  EXPECT_EQ(DefaultReferer("http://host/dir/pic.jpg"), "http://host/dir");
  EXPECT_EQ(DefaultReferer("http://host/pic.jpg"), "http://host");
  EXPECT_EQ(DefaultReferer("http://host/dir/"), "http://host/dir");

  // A proxy may be given as a bare host and port, with no scheme or path.
  std::optional<HttpAddress> proxy = ParseProxyEndpoint("10.0.0.1:3128");
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->host, "10.0.0.1");
  EXPECT_EQ(proxy->port, 3128);
  proxy = ParseProxyEndpoint("http://proxy/");
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->port, 80);
  // The port limit holds for proxies too, and a proxy reached over https is refused although
  // ParseHttpAddress takes such addresses.
  EXPECT_FALSE(ParseProxyEndpoint("proxy:99999"));
  EXPECT_FALSE(ParseProxyEndpoint("https://proxy/"));
}

}  // namespace
}  // namespace pictavo
