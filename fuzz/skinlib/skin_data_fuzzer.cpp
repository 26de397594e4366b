// Feeds arbitrary bytes to the skin data reader; whatever it accepts must obey the
// format's own rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "skinlib/skin_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  const auto skin = pictavo::ParseSkinData(bytes);
  if (!skin) return 0;
  const std::size_t count = data[5];
  if (count < 6 || size < 8 + 4 * count) std::abort();
  if (skin->disabledText.has_value() != (count > 6) || skin->controlFace.has_value() != (count > 7)) std::abort();
  for (std::uint32_t color : {skin->menuBackground, skin->menuText, skin->highlightBackground, skin->highlightText,
                              skin->border, skin->separator}) {
    if (color > 0x00FFFFFFu) std::abort();
  }
  return 0;
}
