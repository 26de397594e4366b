/*
 * Checks that ParsePictureAddresses yields one item for each closed li piece that opens with an
 * img, in page order. The item is the text between the original attribute's opening quote and the
 * bang, or an empty string when either is missing.
 */
#include "app/browse/set_page_parser.h"

#include <gtest/gtest.h>

namespace pictavo {
namespace {

// For n = 1 the address ends in /p/1.jpg; the size suffix after the bang and the src picture must
// not end up in it.
std::string Picture(int n) {
  return "<li><img src=\"/grey.gif\" original=\"http://127.0.0.1:8931/p/" + std::to_string(n) +
         ".jpg!300x300\" alt=\"x\" /></li>\n";
}

TEST(SetPageParser, OneAddressPerPieceCutAtTheBang) {
  // This li holds a link and no img, so the count stays at 12.
  std::string page = "<ul><li><a href=\"/other\">not a picture</a></li>";
  for (int i = 1; i <= 12; ++i) page += Picture(i);
  const auto addresses = ParsePictureAddresses(page + "</ul>");
  ASSERT_EQ(addresses.size(), 12u);
  EXPECT_EQ(addresses.front(), "http://127.0.0.1:8931/p/1.jpg");
  EXPECT_EQ(addresses.back(), "http://127.0.0.1:8931/p/12.jpg");
}

TEST(SetPageParser, PiecesWithoutAddressMarkersStillCountAsEmptyItems) {
  const std::string page = Picture(1) + "<li><img src=\"/a.jpg\" original=\"http://h/no-bang.jpg\"></li>" +
                           "<LI><IMG SRC=\"/b.jpg\"></LI>" + Picture(2);
  const auto addresses = ParsePictureAddresses(page);
  // Four, because the piece in capitals counts too.
  ASSERT_EQ(addresses.size(), 4u);
  EXPECT_EQ(addresses[0], "http://127.0.0.1:8931/p/1.jpg");
  EXPECT_EQ(addresses[1], "");  // no "!" after the address
  EXPECT_EQ(addresses[2], "");  // no original="
  EXPECT_EQ(addresses[3], "http://127.0.0.1:8931/p/2.jpg");
}

TEST(SetPageParser, EmptyOrForeignPageGivesNothing) {
  EXPECT_TRUE(ParsePictureAddresses("").empty());
  EXPECT_TRUE(ParsePictureAddresses("<html>404 Not Found</html>").empty());
  EXPECT_TRUE(ParsePictureAddresses("<li><img src=\"x\" original=\"http://h/a.jpg!1\">").empty());  // never closed
}

}  // namespace
}  // namespace pictavo
