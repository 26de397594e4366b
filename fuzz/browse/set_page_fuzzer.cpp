// Any bytes as a set page: one address per picture piece, each a piece of the page that
// stands after `original="` and ends before the first "!", never more pictures than the page has room for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/browse/set_page_parser.h"
#include "fuzz/require.h"
#include "web/text/extract_between.h"
#include "web/text/gbk_stepping.h"

namespace {

using pictavo::fuzz::Require;

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  const auto addresses = pictavo::ParsePictureAddresses(page);
  // Each picture needs a "<li><img src" and a "</li>" of its own.
  Require(addresses.size() * 13 <= page.size());
  std::vector<std::string> pieces;
  pictavo::ExtractBetween(page, "<li><img src", "</li>", true, &pieces);
  Require(pieces.size() == addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const std::string& address = addresses[i];
    Require(address.size() < page.size());
    if (address.empty()) continue;
    // A "!" may only stand as the second byte of a double-byte character.
    for (std::size_t at = address.find('!'); at != std::string::npos; at = address.find('!', at + 1)) {
      Require(!pictavo::IsCharStart(address, at));
    }
    Require(Contains(pieces[i], "original=\"" + address + "!"));
  }
  return 0;
}
