#pragma once
// A picture's size, read from its own header bytes before any decoder sees them. Decoders
// allocate whatever size a header names (GDI+ under Wine decodes the whole picture as it
// loads it), so a few kilobytes that claim 60000 x 60000 pixels are refused here instead.

#include <cstdint>
#include <optional>

#include "base/bytes.h"

namespace pictavo {

enum class PictureFormat { kJpeg, kPng, kGif, kBmp };

// The largest width and the largest height any part of the file names: every frame of a
// JPEG, a GIF's screen and each of its images (with their offsets).
struct PictureSize {
  PictureFormat format = PictureFormat::kJpeg;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What the program decodes at most: a side and a pixel count (a 8192 x 8192 picture is
// 256 MB of 32-bit pixels).
struct PictureBounds {
  std::uint32_t maxSide = 16384;
  std::uint64_t maxPixels = 64ull * 1024 * 1024;
};

// Nothing when the bytes are none of the four formats, when the header is cut before the
// size, or when it names no usable size (a zero side, a JPEG height left to a later marker).
std::optional<PictureSize> ReadPictureSize(ByteView bytes);

bool WithinBounds(const PictureSize& size, const PictureBounds& bounds = {});

// The gate in front of every decoder of a picture the program did not make: true only for
// a picture whose size is known and within the bounds.
bool PictureMayBeDecoded(ByteView bytes, const PictureBounds& bounds = {});

}  // namespace pictavo
