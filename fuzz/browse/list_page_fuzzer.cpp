// Any bytes as a category list page: every title and link is a piece of the page's list
// stretch, every address is the origin followed by such a piece, and a page without the
// stretch gives no sets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/browse/list_page_parser.h"
#include "fuzz/require.h"

namespace {

using pictavo::fuzz::Require;

constexpr char kOrigin[] = "http://127.0.0.1:8931";
constexpr char kListStart[] = "\xC5\xF6\xC5\xF6\xD4\xCB\xC6\xF8";  // "碰碰运气"

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  const auto rows = pictavo::ParseListPage(page, kOrigin);
  if (!rows.empty()) Require(Contains(page, kListStart));
  // Each set needs a "<h5>" and a "</div>" of its own.
  Require(rows.size() * 9 <= page.size());
  const std::string origin(kOrigin);
  for (const auto& row : rows) {
    Require(row.title.size() < page.size() && (row.title.empty() || Contains(page, row.title)));
    Require(row.address.compare(0, origin.size(), origin) == 0);
    const std::string link = row.address.substr(origin.size());
    Require(link.size() < page.size() && (link.empty() || Contains(page, "href=\"" + link + "\" target=")));
    if (!row.title.empty()) Require(Contains(page, "arget=\"_blank\">" + row.title + "</a></h5>"));
  }
  // The same page under another origin cuts into the same pieces.
  const auto bare = pictavo::ParseListPage(page, "");
  Require(bare.size() == rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Require(bare[i].title == rows[i].title && origin + bare[i].address == rows[i].address);
  }
  return 0;
}
