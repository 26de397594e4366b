#pragma once
// A file read whole by its wide path, so that a file in a folder of any name reads.

#include <cstdint>
#include <optional>
#include <string>

#include "base/bytes.h"

namespace pictavo {

// Larger than any background picture; a bigger file is no picture to read whole.
inline constexpr std::int64_t kLargestPictureFile = 256ll << 20;

// The file's bytes; nothing when it cannot be opened or read whole, is empty, or holds
// more than `largest` bytes (which one read must be able to take: at most 4 GB).
std::optional<Bytes> ReadWholeFile(const std::wstring& path, std::int64_t largest);

}  // namespace pictavo
