/*
 * Removes repeated pieces from separated text in one pass, remembering views into the input.
 */
#include "web/text/join_unique.h"

#include <unordered_set>

#include "web/text/text_primitives.h"

namespace pictavo {

std::string JoinUnique(std::string_view text, std::string_view separator) {
  std::unordered_set<std::string_view> seen;
  std::string joined;
  for (const std::string_view piece : SplitViews(text, separator)) {
    if (!seen.insert(piece).second) continue;
    // The set already counts this piece, so size 1 means the first one, even if it is empty.
    if (seen.size() > 1) joined.append(separator);
    joined.append(piece);
  }
  return joined;
}

}  // namespace pictavo
