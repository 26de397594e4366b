#include "app/browse/list_page_parser.h"

#include <gtest/gtest.h>

namespace pictavo {
namespace {

// GBK bytes of the site's markers and of a title.
const std::string kStart = "\xC5\xF6\xC5\xF6\xD4\xCB\xC6\xF8";  // 碰碰运气
const std::string kEnd = "<h5>\xB7\xD6\xCF\xED</h5>";           // <h5>分享</h5>
const std::string kCute = "\xBF\xC9\xB0\xAE";                   // 可爱
const std::string kOrigin = "http://127.0.0.1:8931";

// The two tags are parameters so that a test can vary their case; the anchor and its closing tags
// stay in lower case.
std::string Piece(const std::string& link, const std::string& title, const std::string& h5 = "<h5>",
                  const std::string& div = "</div>") {
  return "<div class=\"item\">" + h5 + "<a href=\"" + link + "\" target=\"_blank\">" + title + "</a></h5><p>x</p>" +
         div + "\n";
}

TEST(ListPageParser, CutsOneRowPerPieceInPageOrder) {
  std::string page = "<html><h5>before the list</h5></div>" + kStart + "<div>";
  for (int i = 1; i <= 5; ++i)
    page += Piece("/qqtouxiang/nvsheng/" + std::to_string(i) + ".html", kCute + " " + std::to_string(i));
  page += kEnd + Piece("/after.html", "after") + kStart;

  const auto rows = ParseListPage(page, kOrigin);
  ASSERT_EQ(rows.size(), 5u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].title, kCute + " " + std::to_string(i + 1));
    EXPECT_EQ(rows[i].address, kOrigin + "/qqtouxiang/nvsheng/" + std::to_string(i + 1) + ".html");
  }
}

TEST(ListPageParser, PieceMarkerInCapitalsIsFoundButTitleMarkersMustMatchCase) {
  const std::string page = kStart + Piece("/a.html", "A", "<H5>", "</DIV>") +
                           "<h5><a href=\"/b.html\" target=\"_blank\">B</A></H5></div>" + kEnd;
  const auto rows = ParseListPage(page, kOrigin);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].title, "A");
  EXPECT_EQ(rows[0].address, kOrigin + "/a.html");
  EXPECT_EQ(rows[1].title, "");  // "</A></H5>" is not the title's end marker
  EXPECT_EQ(rows[1].address, kOrigin + "/b.html");
}

TEST(ListPageParser, PagesWithoutTheListGiveNoRows) {
  // Both pieces are well formed, so in the cases using them only the list markers explain the
  // empty result.
  const std::string pieces = Piece("/a.html", "A") + Piece("/b.html", "B");
  const struct {
    const char* name;
    std::string page;
  } cases[] = {
      {"empty page (failed fetch)", ""},
      {"no start marker", "<div>" + pieces + kEnd},
      {"no end marker", kStart + pieces},
      {"end marker only before the start", kEnd + kStart + pieces},
  };
  for (const auto& c : cases) EXPECT_TRUE(ParseListPage(c.page, kOrigin).empty()) << c.name;
}

TEST(ListPageParser, PieceWithoutMarkersGivesEmptyTitleAndBareOrigin) {
  const std::string page = kStart + "<h5>no link here</div>" + kEnd;
  // The h5 and the closing div are enough to make a row.
  const auto rows = ParseListPage(page, kOrigin);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "");
  EXPECT_EQ(rows[0].address, kOrigin);
}

}  // namespace
}  // namespace pictavo
