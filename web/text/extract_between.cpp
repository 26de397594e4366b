#include "web/text/extract_between.h"

#include "web/text/gbk_stepping.h"
#include "web/text/text_find.h"
#include "web/text/text_primitives.h"

namespace pictavo {
namespace {

std::string ExtractFirst(std::string_view text, std::string_view startMarker, std::string_view endMarker) {
  const TextPos start = Find(text, startMarker);
  if (start == kNotFound) return {};
  const std::size_t restIndex = static_cast<std::size_t>(start - 1) + startMarker.size();
  const std::string_view rest = restIndex < text.size() ? text.substr(restIndex) : std::string_view();
  const TextPos end = Find(rest, endMarker);
  if (end == kNotFound || end == 1) return {};
  // The end marker must also be found in the text as a whole. The one just found in the
  // rest settles that whenever it stands on a character start of the whole text; only
  // otherwise is the whole text searched.
  const std::size_t endIndex = restIndex + static_cast<std::size_t>(end - 1);
  if (!IsCharStart(text, endIndex) && Find(text, endMarker) == kNotFound) return {};
  return std::string(rest.substr(0, static_cast<std::size_t>(end - 1)));
}

void ExtractAll(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                std::vector<std::string>& matches) {
  const auto startLength = static_cast<TextPos>(startMarker.size());
  TextPos start = Find(text, startMarker, 1, true);
  while (start != kNotFound) {
    const TextPos end = Find(text, endMarker, start + 1, true);
    // An empty marker is found at 1 from anywhere; every search must move forward, or
    // the scan would go round for ever.
    if (end == kNotFound || end <= start) break;
    matches.push_back(Middle(text, start + startLength, end - start - startLength));
    const TextPos next = Find(text, startMarker, end + 1, true);
    if (next != kNotFound && next <= end) break;
    start = next;
  }
}

}  // namespace

std::string ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                           bool allOccurrences, std::vector<std::string>* matches) {
  if (!allOccurrences) return ExtractFirst(text, startMarker, endMarker);
  std::vector<std::string> local;
  std::vector<std::string>& pieces = matches ? *matches : local;
  pieces.clear();
  ExtractAll(text, startMarker, endMarker, pieces);
  return pieces.empty() ? std::string() : pieces.front();
}

}  // namespace pictavo
