#pragma once
// The ".SHE" skin data our skin library reads. Little-endian:
//
//   offset  size  field
//   0       4     magic ".SHE"
//   4       1     version, 1
//   5       1     colour count N (8 in version 1)
//   6       2     reserved
//   8       4*N   colours as COLORREF (0x00BBGGRR): menu background, menu text,
//                 highlight background, highlight text, border, separator,
//                 disabled text, control face
//   8+4*N   ...   reserved up to byte 64
//
// Data are accepted when the magic matches, the version is 1, N is at least 6 and
// all N colours are present; the last two colours are optional, and a later writer
// may append fields, so extra colours and trailing bytes are ignored.
// Platform-free, so that it is tested and fuzzed natively.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pictavo {

struct SkinColors {
  std::uint32_t menuBackground = 0;
  std::uint32_t menuText = 0;
  std::uint32_t highlightBackground = 0;
  std::uint32_t highlightText = 0;
  std::uint32_t border = 0;
  std::uint32_t separator = 0;
  std::optional<std::uint32_t> disabledText;
  std::optional<std::uint32_t> controlFace;

  bool operator==(const SkinColors&) const = default;
};

inline constexpr std::size_t kSkinDataHeaderSize = 8;
inline constexpr unsigned kSkinDataVersion = 1;
inline constexpr unsigned kSkinDataRequiredColors = 6;

// The colours of the skin, or nothing when the data are not skin data we understand.
std::optional<SkinColors> ParseSkinData(std::span<const unsigned char> data);

}  // namespace pictavo
