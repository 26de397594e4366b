/*
 * Checks the header and the colour count against the data's size first, then reads the colours by
 * fixed index; whatever fails a check gives no colours at all.
 */
#include "skinlib/skin_data.h"

namespace pictavo {
namespace {

std::uint32_t ColorAt(std::span<const unsigned char> data, std::size_t index) {
  // Index 2 starts at 8 + 4 * 2 = 16; the caller has checked that four bytes are there.
  const std::size_t at = kSkinDataHeaderSize + 4 * index;
  const std::uint32_t value = std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
                              std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
  // A high byte would turn the value into a palette-relative colour for GDI.
  return value & 0x00FFFFFFu;
}

}  // namespace

std::optional<SkinColors> ParseSkinData(std::span<const unsigned char> data) {
  if (data.size() < kSkinDataHeaderSize) return std::nullopt;
  if (data[0] != '.' || data[1] != 'S' || data[2] != 'H' || data[3] != 'E') return std::nullopt;
  if (data[4] != kSkinDataVersion) return std::nullopt;
  const std::size_t count = data[5];
  if (count < kSkinDataRequiredColors) return std::nullopt;
  // The size is at least 8 here, so the subtraction cannot wrap; 8 colours need 32 bytes after the
  // header, 40 in all.
  if (data.size() - kSkinDataHeaderSize < 4 * count) return std::nullopt;

  SkinColors colors;
  colors.menuBackground = ColorAt(data, 0);
  colors.menuText = ColorAt(data, 1);
  colors.highlightBackground = ColorAt(data, 2);
  colors.highlightText = ColorAt(data, 3);
  colors.border = ColorAt(data, 4);
  colors.separator = ColorAt(data, 5);
  if (count > 6) colors.disabledText = ColorAt(data, 6);
  if (count > 7) colors.controlFace = ColorAt(data, 7);
  return colors;
}

}  // namespace pictavo
