#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/picture_size.h"

namespace pictavo {

// A decoded picture: 32-bit pixels, blue, green, red, alpha (always 0xFF) in that byte
// order, rows top-down without padding, ready for a 32-bit top-down DIB section.
struct JpegPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// Bounds checked against the picture's header before anything of its size is allocated;
// by default those every decoder of the program keeps to.
struct JpegLimits {
  int maxSide = static_cast<int>(PictureBounds{}.maxSide);
  long long maxPixels = static_cast<long long>(PictureBounds{}.maxPixels);
};

// Decodes a JPEG file held in memory: colour, grayscale and CMYK/YCCK pictures. Bytes from
// the network are untrusted: a truncated, corrupt or oversized picture, or a decoder warning
// about lost picture data, gives no image rather than a partly grey one, and never ends the
// process. Warnings that leave the picture whole (stray bytes between markers) do not.
std::optional<JpegPixels> DecodeJpeg(const Bytes& bytes, const JpegLimits& limits = {});

}  // namespace pictavo
