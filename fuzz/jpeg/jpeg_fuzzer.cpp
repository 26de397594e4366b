// Feeds arbitrary bytes to the JPEG decoder: it must neither crash nor hang, and any image
// it gives must be whole and within its limits.
#include <cstdint>
#include <cstdlib>

#include "app/jpeg/decode_jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pictavo;
  // Smaller limits than the program's keep each run fast; the code paths are the same.
  const JpegLimits limits{2048, 4LL * 1024 * 1024};
  const auto image = DecodeJpeg(Bytes(reinterpret_cast<const char*>(data), size), limits);
  if (!image) return 0;
  const auto width = static_cast<std::size_t>(image->width);
  const auto height = static_cast<std::size_t>(image->height);
  if (image->width <= 0 || image->height <= 0 || image->width > limits.maxSide || image->height > limits.maxSide ||
      width * height > static_cast<std::size_t>(limits.maxPixels) || image->pixels.size() != width * height * 4) {
    std::abort();
  }
  for (std::size_t i = 3; i < image->pixels.size(); i += 4) {
    if (image->pixels[i] != 0xFF) std::abort();
  }
  return 0;
}
