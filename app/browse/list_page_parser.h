#pragma once
// Cuts a category list page into its picture sets.

#include <string>
#include <vector>

namespace pictavo {

// One set as a list page names it; the page keeps it as it is (CategoryPage::SetListEntry)
// and shows it as a row of texts.
struct ListedSet {
  std::string title;    // the set's title, exactly as the page gives it
  std::string address;  // origin + the site-relative link of the set page
};

// The sets between the first "碰碰运气" and the first "<h5>分享</h5>" after it, one per
// "<h5>" … "</div>" piece (the piece marker in any ASCII case), in page order. A page
// without the stretch gives no sets; a piece without its title or link markers gives an
// empty title, or an address that is the origin alone.
std::vector<ListedSet> ParseListPage(const std::string& page, const std::string& origin);

}  // namespace pictavo
