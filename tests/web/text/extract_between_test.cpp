#include "web/text/extract_between.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pictavo {
namespace {

struct FirstCase {
  const char* name;
  std::string text;
  std::string startMarker;
  std::string endMarker;
  std::string expected;
};

TEST(ExtractBetweenTest, FirstOccurrence) {
  const FirstCase cases[] = {
      {"first of two", "<a>1</a><a>2</a>", "<a>", "</a>", "1"},
      {"end marker only before the start marker", "x</a>y<a>z", "<a>", "</a>", ""},
      {"case-sensitive", "<A>1</A>", "<a>", "</a>", ""},
      {"start marker missing", "1</a>", "<a>", "</a>", ""},
      {"end marker missing", "<a>1", "<a>", "</a>", ""},
      {"nothing between", "<a></a>", "<a>", "</a>", ""},
      {"start marker at the very end", "x<a>", "<a>", "x", ""},
      {"end marker sought after the start marker", "</a><a>title</a>", "<a>", "</a>", "title"},
      {"double-byte markers",
       "\xC5\xF6\xC5\xF6"
       "list<h5>\xB7\xD6</h5>",
       "\xC5\xF6\xC5\xF6", "<h5>\xB7\xD6</h5>", "list"},
      {"empty start marker means from the beginning", "ab/c", "", "/", "ab"},
      {"empty end marker gives nothing", "<a>1", "<a>", "", ""},
      {"empty text", "", "<a>", "</a>", ""},
      // After the start marker "S\xB0" the rest is walked afresh, where "\xC3" stands alone;
      // in the whole text it is the trail byte of "\xC2\xC3", so it occurs nowhere there.
      {"end marker must occur in the whole text", "S\xB0\xC1\xC2\xC3", "S\xB0", "\xC3", ""},
      {"end marker found earlier in the whole text",
       "\xC3\xC3"
       "S\xB0\xC1\xC2\xC3",
       "S\xB0", "\xC3", "\xC1\xC2"},
  };
  for (const FirstCase& c : cases) {
    std::vector<std::string> untouched = {"kept"};
    EXPECT_EQ(ExtractBetween(c.text, c.startMarker, c.endMarker, false, &untouched), c.expected) << c.name;
    EXPECT_EQ(untouched, std::vector<std::string>{"kept"}) << c.name;
  }
}

struct AllCase {
  const char* name;
  std::string text;
  std::string startMarker;
  std::string endMarker;
  std::vector<std::string> expected;
};

TEST(ExtractBetweenTest, AllOccurrences) {
  // An end marker is used up by the piece it closes. In "|a|b|c|" bars one and two enclose a, bars
  // three and four enclose c, and b is never a piece.
  const AllCase cases[] = {
      {"two pieces", "<a>1</a><a>2</a>", "<a>", "</a>", {"1", "2"}},
      {"case ignored", "<A>1</A>", "<a>", "</a>", {"1"}},
      {"mixed case pieces", "<H5>x</DIV><h5>y</div>", "<h5>", "</div>", {"x", "y"}},
      {"last start marker without an end marker", "<a>1</a><a>2", "<a>", "</a>", {"1"}},
      {"no end marker at all", "<a>1<a>2", "<a>", "</a>", {}},
      {"no start marker", "1</a>", "<a>", "</a>", {}},
      {"empty pieces are kept", "<a></a><a>x</a>", "<a>", "</a>", {"", "x"}},
      {"end marker inside the start marker", "<a>b</a>", "<a>", "a>", {""}},
      {"end marker before the first start marker is skipped", "</a><a>1</a>", "<a>", "</a>", {"1"}},
      {"adjacent pieces", "[x][y]", "[", "]", {"x", "y"}},
      {"start marker inside the end marker", "<a><b>", "<", "><", {"a"}},
      {"start marker reused as end marker", "|a|b|c|", "|", "|", {"a", "c"}},
      {"double-byte pieces", "<li>\xD6\xD0</li><LI>\xCE\xC4</LI>", "<li>", "</li>", {"\xD6\xD0", "\xCE\xC4"}},
      {"empty start marker stops after one piece", "ab/cd/", "", "/", {"ab"}},
      {"empty end marker stops at once", "<a>1</a>", "<a>", "", {}},
      {"empty text", "", "<a>", "</a>", {}},
  };
  for (const AllCase& c : cases) {
    // The old entry must be gone afterwards, even in rows that expect no pieces.
    std::vector<std::string> matches = {"stale"};
    const std::string first = ExtractBetween(c.text, c.startMarker, c.endMarker, true, &matches);
    EXPECT_EQ(matches, c.expected) << c.name;
    // An empty return is ambiguous: it stands for no match as well as for an empty first piece.
    EXPECT_EQ(first, c.expected.empty() ? std::string() : c.expected.front()) << c.name;
  }
}

TEST(ExtractBetweenTest, AllOccurrencesOverManyPiecesEndsAndKeepsOrder) {
  std::string page = "<h5>unfinished";
  std::vector<std::string> expected;
  for (int i = 0; i < 2000; ++i) {
    expected.push_back("set" + std::to_string(i));
    // The markers are written in a different case from those passed to the call, so each piece
    // also depends on case being ignored.
    page += "<H5>" + expected.back() + "</Div>";
  }
  // The page now has 2002 start markers but 2000 end markers, hence 2000 pieces.
  page += "<h5>no end";
  std::vector<std::string> matches;
  ExtractBetween(page, "<h5>", "</div>", true, &matches);
  // The first start marker's piece runs up to the first end marker and swallows the next
  // start marker; the final start marker has no end marker and adds nothing.
  ASSERT_EQ(matches.size(), expected.size());
  EXPECT_EQ(matches.front(), "unfinished<H5>set0");
  // The first piece was checked separately, so comparison starts at the second. This std::equal
  // takes no end for the expected range, so it relies on the size assertion above to stay in
  // bounds.
  EXPECT_TRUE(std::equal(matches.begin() + 1, matches.end(), expected.begin() + 1));
}

}  // namespace
}  // namespace pictavo
