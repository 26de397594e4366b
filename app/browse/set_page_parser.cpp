/*
 * Splits a set page into list-item pieces and cuts one address from each, so the result has as
 * many entries as there are pieces.
 */
#include "app/browse/set_page_parser.h"

#include "web/text/extract_between.h"

namespace pictavo {

std::vector<std::string> ParsePictureAddresses(const std::string& page) {
  std::vector<std::string> pieces;
  ExtractBetween(page, "<li><img src", "</li>", true, &pieces);
  std::vector<std::string> addresses;
  addresses.reserve(pieces.size());
  for (const std::string& piece : pieces) addresses.push_back(ExtractBetween(piece, "original=\"", "!"));
  return addresses;
}

}  // namespace pictavo
