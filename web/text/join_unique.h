#pragma once

#include <string>
#include <string_view>

namespace pictavo {

// `text` split at `separator` (see Split), each piece kept the first time it occurs (exact
// comparison), joined again with `separator` and no separator at the end.
std::string JoinUnique(std::string_view text, std::string_view separator);

}  // namespace pictavo
