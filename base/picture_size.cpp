#include "base/picture_size.h"

#include <algorithm>
#include <cstddef>

namespace pictavo {
namespace {

class Reader {
 public:
  explicit Reader(ByteView bytes) : bytes_(bytes) {}
  std::size_t size() const { return bytes_.size(); }
  unsigned At(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
  std::uint32_t Be16(std::size_t at) const { return At(at) << 8 | At(at + 1); }
  std::uint32_t Le16(std::size_t at) const { return At(at) | At(at + 1) << 8; }
  std::uint32_t Be32(std::size_t at) const { return Be16(at) << 16 | Be16(at + 2); }
  std::uint32_t Le32(std::size_t at) const { return Le16(at) | Le16(at + 2) << 16; }
  ByteView Slice(std::size_t at, std::size_t length) const { return bytes_.substr(at, length); }
  bool Starts(ByteView prefix) const { return Slice(0, prefix.size()) == prefix; }

 private:
  ByteView bytes_;
};

bool IsFrameHeader(unsigned marker) {
  // SOF0 to SOF15 less DHT (C4), JPG (C8) and DAC (CC), which share the range.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the markers as libjpeg finds them: bytes that are no marker (scan data, stray
// bytes) are passed over up to the next FF, so a frame header after junk still counts,
// and every frame header counts, not only the first.
std::optional<PictureSize> ReadJpeg(const Reader& r) {
  PictureSize size{PictureFormat::kJpeg, 0, 0};
  bool framed = false;
  std::size_t at = 2;
  for (;;) {
    for (;;) {
      while (at < r.size() && r.At(at) != 0xFF) ++at;
      while (at < r.size() && r.At(at) == 0xFF) ++at;
      if (at >= r.size() || r.At(at) != 0x00) break;
      ++at;  // FF 00 is a scan's stuffed byte
    }
    if (at >= r.size()) break;
    const unsigned marker = r.At(at++);
    if (marker == 0xD9) break;                                           // the end of the picture
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // markers without a length
    if (at + 2 > r.size()) break;
    const std::uint32_t length = r.Be16(at);
    if (IsFrameHeader(marker)) {
      if (length < 8 || at + 7 > r.size()) break;
      const std::uint32_t height = r.Be16(at + 3);
      const std::uint32_t width = r.Be16(at + 5);
      if (width == 0 || height == 0) return std::nullopt;  // a height given later (DNL) is no size yet
      size.width = std::max(size.width, width);
      size.height = std::max(size.height, height);
      framed = true;
    }
    at += std::max<std::uint32_t>(length, 2);
  }
  // A file cut after its frame header holds no further frame for a decoder to find.
  if (!framed) return std::nullopt;
  return size;
}

std::optional<PictureSize> ReadPng(const Reader& r) {
  // The first chunk is IHDR, 13 bytes, its width and height first.
  if (r.size() < 8 + 8 + 13 || r.Be32(8) != 13 || r.Slice(12, 4) != "IHDR") return std::nullopt;
  const std::uint32_t width = r.Be32(16);
  const std::uint32_t height = r.Be32(20);
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
  return PictureSize{PictureFormat::kPng, width, height};
}

// Past a GIF's data sub-blocks, each a length byte and that many bytes, up to an empty one.
std::size_t SkipSubBlocks(const Reader& r, std::size_t at) {
  while (at < r.size()) {
    const unsigned length = r.At(at++);
    if (length == 0) break;
    at += length;
  }
  return at;
}

std::size_t ColourTableBytes(unsigned flags) { return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0; }

// The screen and every image in it: an image may reach past the screen, and decoders size
// their buffers by it.
std::optional<PictureSize> ReadGif(const Reader& r) {
  if (r.size() < 13) return std::nullopt;
  PictureSize size{PictureFormat::kGif, r.Le16(6), r.Le16(8)};
  std::size_t at = 13 + ColourTableBytes(r.At(10));
  while (at < r.size()) {
    const unsigned block = r.At(at++);
    if (block == 0x21) {  // an extension: its label, then sub-blocks
      at = SkipSubBlocks(r, at + 1);
    } else if (block == 0x2C) {  // an image: its place and size, a table, the code size, sub-blocks
      if (at + 9 > r.size()) break;
      size.width = std::max(size.width, r.Le16(at) + r.Le16(at + 4));
      size.height = std::max(size.height, r.Le16(at + 2) + r.Le16(at + 6));
      at = SkipSubBlocks(r, at + 9 + ColourTableBytes(r.At(at + 8)) + 1);
    } else {
      break;  // the trailer, or a block no decoder reads past
    }
  }
  if (size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

std::optional<PictureSize> ReadBmp(const Reader& r) {
  if (r.size() < 18) return std::nullopt;
  const std::uint32_t headerSize = r.Le32(14);
  if (headerSize == 12) {  // the OS/2 core header: 16-bit sides
    if (r.size() < 22) return std::nullopt;
    const std::uint32_t width = r.Le16(18);
    const std::uint32_t height = r.Le16(20);
    if (width == 0 || height == 0) return std::nullopt;
    return PictureSize{PictureFormat::kBmp, width, height};
  }
  // The info header and its later versions: 32-bit sides, a negative height for rows
  // stored top-down. A header of any other size is no bitmap the decoders read.
  static constexpr std::uint32_t kInfoHeaderSizes[] = {16, 40, 52, 56, 64, 108, 124};
  if (std::find(std::begin(kInfoHeaderSizes), std::end(kInfoHeaderSizes), headerSize) == std::end(kInfoHeaderSizes) ||
      r.size() < 26) {
    return std::nullopt;
  }
  const auto width = static_cast<std::int32_t>(r.Le32(18));
  const auto height = static_cast<std::int32_t>(r.Le32(22));
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  return PictureSize{PictureFormat::kBmp, static_cast<std::uint32_t>(width),
                     static_cast<std::uint32_t>(height < 0 ? -height : height)};
}

}  // namespace

std::optional<PictureSize> ReadPictureSize(ByteView bytes) {
  const Reader r(bytes);
  if (r.Starts("\xFF\xD8\xFF")) return ReadJpeg(r);
  if (r.Starts("\x89PNG\r\n\x1A\n")) return ReadPng(r);
  if (r.Starts("GIF87a") || r.Starts("GIF89a")) return ReadGif(r);
  if (r.Starts("BM")) return ReadBmp(r);
  return std::nullopt;
}

bool WithinBounds(const PictureSize& size, const PictureBounds& bounds) {
  return size.width > 0 && size.height > 0 && size.width <= bounds.maxSide && size.height <= bounds.maxSide &&
         static_cast<std::uint64_t>(size.width) * size.height <= bounds.maxPixels;
}

bool PictureMayBeDecoded(ByteView bytes, const PictureBounds& bounds) {
  const std::optional<PictureSize> size = ReadPictureSize(bytes);
  return size && WithinBounds(*size, bounds);
}

}  // namespace pictavo
