#pragma once

#include <string>
#include <string_view>

namespace pictavo {

// The text after the first colon of a header line, trimmed; empty when there is no colon.
std::string HeaderValue(std::string_view line);

}  // namespace pictavo
