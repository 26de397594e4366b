// The one spelling addresses are compared in.

#include <gtest/gtest.h>

#include <string>

#include "web/transfer/http/address_normal_form.h"

namespace pictavo {
namespace {

TEST(AddressNormalFormTest, SpellingsOfOneAddressMeet) {
  struct Case {
    const char* url;
    const char* normal;
  };
  const Case cases[] = {
      {"http://host/a/b.jpg", "http://host/a/b.jpg"},
      {"HTTP://HoSt/A/B.JPG", "http://host/A/B.JPG"},  // the path keeps its case
      {"http://host:80/a.jpg", "http://host/a.jpg"},
      {"https://host:443/a.jpg", "https://host/a.jpg"},
      {"http://host:443/a.jpg", "http://host:443/a.jpg"},  // not http's own port
      {"https://host:80/a.jpg", "https://host:80/a.jpg"},
      {"http://host:8080/a.jpg", "http://host:8080/a.jpg"},
      {"http://host", "http://host/"},
      {"http://host:80", "http://host/"},
      {"http://host?x=1", "http://host/?x=1"},
      {"http://host#top", "http://host/"},
      {"http://host/a.jpg#frag", "http://host/a.jpg"},
      // Unreserved characters need no encoding; the rest keep it, in upper case.
      {"http://host/%7Euser/%41%62%2d%2E%5f%30.jpg", "http://host/~user/Ab-._0.jpg"},
      {"http://host/%e5%a4%b4%2f%3f%25.jpg", "http://host/%E5%A4%B4%2F%3F%25.jpg"},
      {"http://host/a.jpg?q=%7e&r=%2b", "http://host/a.jpg?q=~&r=%2B"},
      {"http://host/a b.jpg", "http://host/a%20b.jpg"},
      {"http://host/a%20b.jpg", "http://host/a%20b.jpg"},
      // A "%" that starts no "%XX" stands for itself.
      {"http://host/100%.jpg", "http://host/100%25.jpg"},
      {"http://host/%zz%4", "http://host/%25zz%254"},
      {"http://host/%%34%31", "http://host/%2541"},
      // Non-ASCII bytes the site writes raw stay raw.
      {"http://host/\xCD\xB7.jpg", "http://host/\xCD\xB7.jpg"},
      // What the transfer service refuses is compared as it is.
      {"ftp://Host/a.jpg", "ftp://Host/a.jpg"},
      {"", ""},
      {"not an address", "not an address"},
      {"http://host:99999/a.jpg", "http://host:99999/a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string normal = NormalAddress(c.url);
    EXPECT_EQ(normal, c.normal);
    EXPECT_EQ(NormalAddress(normal), normal);  // once is enough
  }
}

TEST(AddressNormalFormTest, DifferentAddressesStayApart) {
  const char* const apart[][2] = {
      {"http://host/a.jpg", "https://host/a.jpg"},
      {"http://host/a.jpg", "http://host:8080/a.jpg"},
      {"http://host/a.jpg", "http://host/A.jpg"},
      {"http://host/a/b.jpg", "http://host/a%2Fb.jpg"},  // an encoded "/" is no separator
      {"http://host/a.jpg?x", "http://host/a.jpg"},
      {"http://host/a+b.jpg", "http://host/a%20b.jpg"},
  };
  for (const auto& pair : apart) {
    SCOPED_TRACE(std::string(pair[0]) + " / " + pair[1]);
    EXPECT_NE(NormalAddress(pair[0]), NormalAddress(pair[1]));
  }
}

}  // namespace
}  // namespace pictavo
