#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.h"

namespace pictavo {

// A decoded picture: 32-bit pixels, blue, green, red, alpha (always 0xFF) in that byte
// order, rows top-down without padding, ready for a 32-bit top-down DIB section.
struct JpegPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// Bounds checked against the picture's header before anything of its size is allocated.
struct JpegLimits {
  int maxSide = 16384;
  long long maxPixels = 64LL * 1024 * 1024;
};

// Decodes a JPEG file held in memory: colour, grayscale and CMYK/YCCK pictures. Bytes from
// the network are untrusted: a truncated, corrupt or oversized picture, or a decoder warning
// about lost picture data, gives no image rather than a partly grey one, and never ends the
// process. Warnings that leave the picture whole (stray bytes between markers) do not.
std::optional<JpegPixels> DecodeJpeg(const Bytes& bytes, const JpegLimits& limits = {});

}  // namespace pictavo
