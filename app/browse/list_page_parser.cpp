/*
 * Narrows a list page to the stretch between two markers, splits that into pieces, and cuts one
 * title and one link from each.
 */
#include "app/browse/list_page_parser.h"

#include "web/text/extract_between.h"

namespace pictavo {
namespace {

// The site's markers, as GBK bytes: "碰碰运气" and "<h5>分享</h5>".
constexpr char kListStart[] = "\xC5\xF6\xC5\xF6\xD4\xCB\xC6\xF8";
// The last hex escape ends at "<"; a digit or a letter from a to f there would be read as part of
// it.
constexpr char kListEnd[] = "<h5>\xB7\xD6\xCF\xED</h5>";

}  // namespace

std::vector<ListedSet> ParseListPage(const std::string& page, const std::string& origin) {
  const std::string block = ExtractBetween(page, kListStart, kListEnd);
  std::vector<std::string> pieces;
  ExtractBetween(block, "<h5>", "</div>", true, &pieces);
  std::vector<ListedSet> rows;
  rows.reserve(pieces.size());
  for (const std::string& piece : pieces) {
    rows.push_back({ExtractBetween(piece, "arget=\"_blank\">", "</a></h5>"),
                    origin + ExtractBetween(piece, "href=\"", "\" target=")});
  }
  return rows;
}

}  // namespace pictavo
