#pragma once

#include "base/bytes.h"

namespace pictavo {

// Re-encodes UTF-8 bytes in GBK (code page 936). Characters GBK lacks become the code
// page's default character; malformed UTF-8 decodes to U+FFFD first. The result has no
// terminating zero; empty on failure.
Bytes Utf8ToGbk(const Bytes& utf8);

}  // namespace pictavo
