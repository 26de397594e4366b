/*
 * Takes the value part out of a single header line.
 */
#include "web/text/header_value.h"

#include "web/text/text_find.h"
#include "web/text/text_primitives.h"

namespace pictavo {

std::string HeaderValue(std::string_view line) {
  const TextPos colon = Find(line, ":");
  if (colon == kNotFound) return {};
  // The 1-based colon position is also the 0-based index of the byte after it.
  return Trim(line.substr(static_cast<std::size_t>(colon)));
}

}  // namespace pictavo
