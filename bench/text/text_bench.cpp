// Parse time of a large list page, cut apart the way the list worker does it, and the
// search on inputs that make naive searches slow. Prints the times; run it at two page
// sizes to see that the cost grows with the size of the page, not faster.
//
//   text_bench [megabytes ...]      default: 1 10
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "web/text/extract_between.h"
#include "web/text/text_primitives.h"

namespace {

using namespace pictavo;

// GBK bytes of the list page's markers and of some Chinese filler.
const std::string kListStart = "\xC5\xF6\xC5\xF6\xD4\xCB\xC6\xF8";           // 碰碰运气
// Begins with the same <h5> that opens a piece in BenchListPage. The block has to be cut before
// this marker, or the share box could be taken for one more set.
const std::string kListEnd = "<h5>\xB7\xD6\xCF\xED</h5>";                    // <h5>分享</h5>
const std::string kAvatarWords = "\xC5\xAE\xC9\xFA\xCD\xB7\xCF\xF1";         // 女生头像
const std::string kPlainWords = "\xCE\xA8\xC3\xC0\xD0\xA1\xC7\xE5\xD0\xC2";  // 唯美小清新

// A list page of about `bytes` bytes laid out like the site's: a header with navigation,
// the set list, then the share box and a footer.
std::string MakeListPage(std::size_t bytes, std::size_t& sets) {
  // The result is deterministic: the same size gives the same page, and sets receives the number
  // of items that the parser must find again.
  std::string page =
      "<!DOCTYPE html><html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
      "<title>" +
      kAvatarWords + "</title></head><body><div class=\"nav\">";
  // These links stand before the start marker, so the block search has to pass over text that
  // resembles list entries.
  for (int i = 0; i < 200; ++i) page += "<a href=\"/qqtouxiang/c" + std::to_string(i) + "/\">" + kPlainWords + "</a>";
  page += "</div><div class=\"luck\"><a href=\"/rand/\">" + kListStart + "</a></div><div class=\"list\">\n";
  sets = 0;
  // The size is tested before an item is added, so the page ends up longer than asked by up to one
  // item plus the footer. If the header alone reaches the size, sets stays 0.
  while (page.size() < bytes) {
    const std::string id = std::to_string(100000 + sets);
    // Each item holds exactly one <h5> and one closing div after it. That pairing is what lets the
    // number of pieces be compared with sets.
    page += "<div class=\"item\"><a class=\"img\" href=\"/qqtouxiang/nvsheng/" + id + ".html\"><img src=\"/uploads/" +
            id + ".jpg\" alt=\"" + kAvatarWords + "\"></a>\n<h5><a href=\"/qqtouxiang/nvsheng/" + id +
            ".html\" target=\"_blank\">" + kPlainWords + kAvatarWords + id + "</a></h5>\n<p class=\"info\">" +
            kPlainWords + " " + kPlainWords + " 2024-06-13</p></div>\n";
    ++sets;
  }
  page += "</div><div class=\"share\">" + kListEnd + "<p>" + kPlainWords + "</p></div></body></html>";
  return page;
}

struct Row {
  std::string title;
  std::string address;
};

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Best of a few runs, in milliseconds.
double Time(const std::function<void()>& work) {
  // A start value above any real time, so the first run replaces it. Work is called five times and
  // must therefore give the same result when repeated.
  double best = 1e300;
  for (int run = 0; run < 5; ++run) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    best = std::min(best, Milliseconds(std::chrono::steady_clock::now() - begin));
  }
  return best;
}

// Parses in three timed steps that feed each other: the page is cut to a block, the block to
// pieces, and each piece to a title and an address. Each step uses what the last run of the step
// before left behind.
void BenchListPage(std::size_t megabytes) {
  std::size_t sets = 0;
  const std::string page = MakeListPage(megabytes * 1024 * 1024, sets);
  const std::string origin = "http://127.0.0.1:8931";

  std::string block;
  std::vector<std::string> pieces;
  std::vector<Row> rows;
  const double cutBlock = Time([&] { block = ExtractBetween(page, kListStart, kListEnd); });
  // Runs five times on the same vector; the count check below passes only if the pieces of one run
  // do not add to those of the run before.
  const double cutPieces = Time([&] { ExtractBetween(block, "<h5>", "</div>", true, &pieces); });
  const double readRows = Time([&] {
    // Without this the rows of all five runs would pile up. clear keeps the capacity, so the best
    // time normally comes from a run that did not have to allocate the vector again.
    rows.clear();
    rows.reserve(pieces.size());
    for (const std::string& piece : pieces) {
      rows.push_back({ExtractBetween(piece, "arget=\"_blank\">", "</a></h5>"),
                      origin + ExtractBetween(piece, "href=\"", "\" target=")});
    }
  });
  // Guards against timing a parse that found the wrong things. An address no longer than the
  // origin means the href was not found, and the program ends with 1 before printing a time for
  // this page.
  if (pieces.size() != sets || rows.empty() || rows.back().title.empty() ||
      rows.back().address.size() <= origin.size()) {
    std::fprintf(stderr, "list page parsed wrongly: %zu pieces for %zu sets\n", pieces.size(), sets);
    std::exit(1);
  }
  // A sum of three separate best times, not the time of one complete pass.
  const double total = cutBlock + cutPieces + readRows;
  std::printf(
      "list page %6.2f MB, %6zu sets: block %7.2f ms, pieces %7.2f ms, rows %7.2f ms, total %7.2f ms (%6.1f MB/s)\n",
      static_cast<double>(page.size()) / (1024 * 1024), sets, cutBlock, cutPieces, readRows, total,
      static_cast<double>(page.size()) / (1024 * 1024) / (total / 1000));
}

// The rate divides the whole text by the best time, so it describes the speed of a full scan only
// when the search has to read everything, as it does for a missing string.
void BenchSearch(const char* name, const std::string& text, const std::string& sought, bool ignoreCase, bool last) {
  TextPos found = 0;
  const double ms =
      Time([&] { found = last ? FindLast(text, sought, ignoreCase) : Find(text, sought, 1, ignoreCase); });
  std::printf("%-44s %6.2f MB: %8.2f ms (%7.1f MB/s), found at %td\n", name,
              static_cast<double>(text.size()) / (1024 * 1024), ms,
              static_cast<double>(text.size()) / (1024 * 1024) / (ms / 1000), found);
}

void BenchSearches(std::size_t megabytes) {
  const std::size_t size = megabytes * 1024 * 1024;
  const std::string as(size, 'a');
  // At nearly every start position 100 bytes match before the b fails. A naive search of 1 MB
  // would make about 1,048,576 x 101, or 106 million, comparisons.
  BenchSearch("find a^100 b in a^n", as, std::string(100, 'a') + "b", false, false);
  BenchSearch("find A^100 B in a^n, ignoring case", as, std::string(100, 'A') + "B", true, false);
  BenchSearch("find last a in a^n (every byte matches)", as, "a", false, true);
  // 0xB0 can be the first byte of a GBK pair, so every position looks like the start of a
  // character and matches the first sought byte. The escape ends before x, which is no hex digit.
  const std::string leads(size, '\xB0');
  BenchSearch("find 0xB0 x in lead bytes", leads, "\xB0x", false, false);
  std::size_t sets = 0;
  const std::string page = MakeListPage(size, sets);
  BenchSearch("find a missing marker in a list page", page, "<h6>", false, false);
  BenchSearch("find a missing marker, ignoring case", page, "<H6>", true, false);
  // Views do not own their text, so page has to outlive this vector; it is declared first and is
  // destroyed after it.
  std::vector<std::string_view> lines;
  const double ms = Time([&] { lines = SplitViews(page, "\n"); });
  std::printf("%-44s %6.2f MB: %8.2f ms, %zu pieces\n", "split a list page into lines",
              static_cast<double>(page.size()) / (1024 * 1024), ms, lines.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  // An argument that is not a number becomes 0. That gives a page without sets, and BenchListPage
  // then ends the program.
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::strtoul(argv[i], nullptr, 10)));
  if (sizes.empty()) sizes = {1, 10};
  for (const std::size_t megabytes : sizes) BenchListPage(megabytes);
  for (const std::size_t megabytes : sizes) BenchSearches(megabytes);
  return 0;
}
