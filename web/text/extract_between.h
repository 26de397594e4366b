#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

// The program's one tool for picking data out of a page.
//
// First-occurrence mode (`allOccurrences` false; case-sensitive; `matches` untouched): the
// text between the first `startMarker` and the first `endMarker` after it. Empty when the
// start marker is missing, when the end marker occurs nowhere in the text, or when nothing
// stands between the two.
//
// All-occurrences mode (`allOccurrences` true; ASCII case ignored): `matches` is emptied and
// receives every piece from a start marker to the next end marker, in the order of the
// text. The end marker is looked for from the byte after the start marker's first byte, so
// one that begins inside the start marker gives an empty piece; the next start marker is
// looked for from the byte after the end marker's first byte. The scan ends at a start
// marker with no end marker after it, which adds no piece. Returns the first piece, or
// empty text.
std::string ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                           bool allOccurrences = false, std::vector<std::string>* matches = nullptr);

}  // namespace pictavo
