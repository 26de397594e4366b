// Feeds arbitrary bytes to the size reader: it must neither crash nor read past the bytes,
// and a size it gives is never zero and agrees with the gate.
#include <cstdint>

#include "base/picture_size.h"
#include "fuzz/require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pictavo;
  const ByteView bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<PictureSize> read = ReadPictureSize(bytes);
  if (read) fuzz::Require(read->width > 0 && read->height > 0);
  fuzz::Require(PictureMayBeDecoded(bytes) == (read && WithinBounds(*read)));
  return 0;
}
