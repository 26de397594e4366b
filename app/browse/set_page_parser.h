#pragma once
// Cuts a set page into the addresses of its pictures.

#include <string>
#include <vector>

namespace pictavo {

// One address per "<li><img src" … "</li>" piece (markers in any ASCII case), in page
// order: the text after `original="` up to the first "!". A piece without those markers
// gives an empty address, which still counts as a picture.
std::vector<std::string> ParsePictureAddresses(const std::string& page);

}  // namespace pictavo
