#include "frame/resources/picture_loaders.h"

#include <objbase.h>

#include <cstring>

#include "base/picture_size.h"

namespace pictavo {

namespace {

uint8_t ByteAt(ByteView bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

uint16_t ReadU16(ByteView bytes, size_t at) {
  return static_cast<uint16_t>(ByteAt(bytes, at) | (ByteAt(bytes, at + 1) << 8));
}

uint32_t ReadU32(ByteView bytes, size_t at) {
  return static_cast<uint32_t>(ByteAt(bytes, at)) | (static_cast<uint32_t>(ByteAt(bytes, at + 1)) << 8) |
         (static_cast<uint32_t>(ByteAt(bytes, at + 2)) << 16) | (static_cast<uint32_t>(ByteAt(bytes, at + 3)) << 24);
}

}  // namespace

DecodedImage ImageFromBytes(ByteView bytes, UINT* width, UINT* height) {
  DecodedImage result;
  // GDI+ under Wine decodes the whole picture as it loads it: a size checked after the
  // load is checked too late.
  if (!PictureMayBeDecoded(bytes)) return result;
  GlobalMemory block(GlobalAlloc(GMEM_FIXED, bytes.size()));
  if (!block) return result;
  std::memcpy(GlobalLock(block.get()), bytes.data(), bytes.size());
  GlobalUnlock(block.get());

  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block.get(), FALSE, &stream)) || !stream) return result;
  Gdiplus::GpImage* image = nullptr;
  const GpStatus status = gp::GdipLoadImageFromStream(stream, &image);
  // GDI+ holds its own reference to the stream while the image lives.
  stream->Release();
  if (status != Gdiplus::Ok || !image) {
    if (image) gp::GdipDisposeImage(image);
    return result;
  }
  result.memory = std::move(block);
  result.image.reset(image);
  if (width) gp::GdipGetImageWidth(image, width);
  if (height) gp::GdipGetImageHeight(image, height);
  return result;
}

namespace {

constexpr size_t kIconHeader = 6;
constexpr size_t kIconEntry = 16;

// The image block of directory entry `entry` (its offset in the bytes); empty when the
// directory points past the end of the bytes, which is refused rather than read beyond.
ByteView IconImage(ByteView bytes, size_t entry) {
  const uint32_t blockSize = ReadU32(bytes, entry + 8);
  const uint32_t blockOffset = ReadU32(bytes, entry + 12);
  if (blockSize == 0 || blockOffset > bytes.size() || blockSize > bytes.size() - blockOffset) return {};
  return bytes.substr(blockOffset, blockSize);
}

PBYTE IconBits(ByteView image) { return reinterpret_cast<PBYTE>(const_cast<char*>(image.data())); }

}  // namespace

IconHandle IconFromBytes(ByteView bytes, int index, int* width, int* height) {
  if (index < 0 || bytes.size() < kIconEntry * static_cast<size_t>(index) + 23u) return IconHandle();
  const size_t entry = kIconHeader + kIconEntry * static_cast<size_t>(index);
  if (width) *width = ByteAt(bytes, entry);
  if (height) *height = ByteAt(bytes, entry + 1);
  const ByteView image = IconImage(bytes, entry);
  if (image.empty()) return IconHandle();
  return IconHandle(CreateIconFromResource(IconBits(image), static_cast<DWORD>(image.size()), TRUE, 0x00030000));
}

IconHandle IconOfSize(ByteView bytes, int side) {
  if (bytes.size() < kIconHeader) return IconHandle();
  const size_t count = ReadU16(bytes, 4);
  size_t chosen = 0;
  for (size_t i = 0; i < count && kIconHeader + kIconEntry * (i + 1) <= bytes.size(); ++i) {
    if (ByteAt(bytes, kIconHeader + kIconEntry * i) == side) chosen = i;
  }
  if (kIconHeader + kIconEntry * (chosen + 1) > bytes.size()) return IconHandle();
  const ByteView image = IconImage(bytes, kIconHeader + kIconEntry * chosen);
  if (image.empty()) return IconHandle();
  return IconHandle(CreateIconFromResourceEx(IconBits(image), static_cast<DWORD>(image.size()), TRUE, 0x00030000, side,
                                             side, LR_DEFAULTCOLOR));
}

BitmapHandle BitmapFromBytes(ByteView bytes) {
  constexpr size_t kFileHeader = 14;
  constexpr size_t kInfoHeader = 40;
  if (bytes.size() < kFileHeader + kInfoHeader || !PictureMayBeDecoded(bytes)) return BitmapHandle();
  const uint16_t bitsPerPixel = ReadU16(bytes, 28);
  const int32_t width = static_cast<int32_t>(ReadU32(bytes, 18));
  const int32_t height = static_cast<int32_t>(ReadU32(bytes, 22));
  if (width <= 0 || height == 0 || bitsPerPixel == 0 || bitsPerPixel > 32) return BitmapHandle();

  // Below 24 bits the pixels follow a colour table; its size comes from biClrUsed or,
  // when that is 0, from the bit depth.
  size_t tableEntries = 0;
  if (bitsPerPixel < 24) {
    const uint32_t used = ReadU32(bytes, 46);
    tableEntries = used != 0 ? used : (bitsPerPixel <= 8 ? (1u << bitsPerPixel) : 3u);
    if (tableEntries > 256) return BitmapHandle();
  }
  const size_t pixelStart = kFileHeader + kInfoHeader + 4 * tableEntries;
  const uint64_t stride = ((static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32) * 4;
  const uint64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  if (pixelStart > bytes.size() || stride * rows > bytes.size() - pixelStart) return BitmapHandle();

  // The header sits at an odd offset inside the file; copy it into an aligned block.
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD table[256];
  } info{};
  std::memcpy(&info, bytes.data() + kFileHeader, kInfoHeader + 4 * tableEntries);
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateDIBitmap(screen, &info.header, CBM_INIT, bytes.data() + pixelStart,
                                  reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return BitmapHandle(bitmap);
}

}  // namespace pictavo
