#pragma once

#include <string>

namespace pictavo {

// Raw bytes as they come off the wire or go to a file: any length, zero bytes allowed.
// A std::string so that text and bytes move into each other without copying tricks;
// the alias says which of the two a signature means.
using Bytes = std::string;

}  // namespace pictavo
