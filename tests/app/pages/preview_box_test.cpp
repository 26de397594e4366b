// The preview box on real windows: which bytes it shows, and at what size.
#include "app/pages/preview_box.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h expects FILE and size_t to be declared
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include <jpeglib.h>

#include "app/jpeg/decode_jpeg.h"
#include "base/bytes.h"
#include "base/picture_size.h"
#include "frame/resources/drawing_resources.h"

namespace pictavo {
namespace {

// A width x height colour JPEG made with libjpeg's own compressor.
Bytes EncodeJpeg(int width, int height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<JSAMPLE>((i * 7 + info.next_scanline * 3) & 0xFF);
    JSAMPROW rowPointer = row.data();
    jpeg_write_scanlines(&info, &rowPointer, 1);
  }
  jpeg_finish_compress(&info);
  Bytes bytes(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

void PutLe16(Bytes& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void PutLe32(Bytes& out, std::uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}

// A width x height 24-bit BMP of one grey.
Bytes EncodeBmp(int width, int height) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  Bytes bmp = "BM";
  PutLe32(bmp, 54 + stride * height);
  PutLe32(bmp, 0);
  PutLe32(bmp, 54);
  PutLe32(bmp, 40);
  PutLe32(bmp, static_cast<std::uint32_t>(width));
  PutLe32(bmp, static_cast<std::uint32_t>(height));
  PutLe16(bmp, 1);
  PutLe16(bmp, 24);
  bmp += Bytes(24, '\0');
  return bmp + Bytes(stride * height, '\x80');
}

// A GIF whose screen is screenSide pixels square, with images of the sizes given, each of
// colour 0 from the top-left corner. Its codes stay 3 bits wide: a clear code after every
// two pixels.
Bytes EncodeGif(unsigned screenSide, std::initializer_list<SIZE> images) {
  Bytes gif = "GIF89a";
  PutLe16(gif, screenSide);
  PutLe16(gif, screenSide);
  gif += Bytes("\x81\0\0", 3) + Bytes("\0\0\0\xFF\xFF\xFF\0\0\0\xFF\0\0", 12);  // four colours
  for (const SIZE& image : images) {
    gif += "\x2C";
    PutLe16(gif, 0);
    PutLe16(gif, 0);
    PutLe16(gif, static_cast<unsigned>(image.cx));
    PutLe16(gif, static_cast<unsigned>(image.cy));
    gif += Bytes("\0\x02", 2);  // no local table; codes of 2-bit pixels
    Bytes data;
    std::uint32_t bits = 0;
    int count = 0;
    const auto put = [&](unsigned code) {
      bits |= code << count;
      for (count += 3; count >= 8; count -= 8, bits >>= 8) data += static_cast<char>(bits & 0xFF);
    };
    const std::uint64_t pixels = static_cast<std::uint64_t>(image.cx) * image.cy;
    for (std::uint64_t i = 0; i < pixels; ++i) {
      if (i % 2 == 0) put(4);  // clear
      put(0);
    }
    put(5);  // end
    if (count > 0) data += static_cast<char>(bits & 0xFF);
    for (std::size_t at = 0; at < data.size(); at += 255) {
      const std::size_t piece = std::min<std::size_t>(255, data.size() - at);
      gif += static_cast<char>(piece);
      gif += data.substr(at, piece);
    }
    gif += '\0';
  }
  return gif + "\x3B";
}

class PreviewBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitDrawingResources();  // starts GDI+
    RegisterPreviewBoxClass();
    parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
    box_ = CreateWindowExW(0, kPreviewBoxClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 195, 195, parent_, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(box_, nullptr);
  }
  void TearDown() override { DestroyWindow(parent_); }

  HWND parent_ = nullptr;
  HWND box_ = nullptr;
};

// A JPEG that libjpeg refuses (a restart marker where picture data belongs, which it
// would fill with grey) is handed to GDI+, which shows what it reads; bytes that no decoder
// reads leave the box empty.
TEST_F(PreviewBoxTest, APictureLibjpegRefusesIsTriedWithGdiplus) {
  const Bytes whole = EncodeJpeg(64, 48);
  const std::size_t scanData = whole.find("\xFF\xDA", 0, 2) + 14;  // past the scan header of 3 components
  ASSERT_LT(scanData + 10, whole.size());
  Bytes refused = whole;
  refused.replace(scanData + 8, 2, "\xFF\xD3");
  ASSERT_FALSE(DecodeJpeg(refused).has_value());

  SIZE placed{};
  EXPECT_TRUE(SetPreviewPicture(box_, refused));
  ASSERT_TRUE(PreviewHasPicture(box_, &placed));
  EXPECT_EQ(placed.cx, 64);
  EXPECT_EQ(placed.cy, 48);

  EXPECT_FALSE(SetPreviewPicture(box_, whole.substr(0, 20)));
  EXPECT_FALSE(PreviewHasPicture(box_));
  EXPECT_TRUE(SetPreviewPicture(box_, whole));
  EXPECT_FALSE(SetPreviewPicture(box_, "<html>not found</html>"));
  EXPECT_FALSE(PreviewHasPicture(box_));
}

// The decoder's bounds are what keeps a server from choosing the preview's memory: a JPEG
// past them must not be decoded whole by GDI+ instead.
TEST_F(PreviewBoxTest, APicturePastTheDecodersBoundsIsNotDecodedByGdiplusEither) {
  const JpegLimits limits;
  const Bytes wide = EncodeJpeg(limits.maxSide + 8, 8);
  ASSERT_FALSE(DecodeJpeg(wide).has_value());
  EXPECT_FALSE(SetPreviewPicture(box_, wide));
  EXPECT_FALSE(PreviewHasPicture(box_));
}

}  // namespace
}  // namespace pictavo

namespace pictavo {
namespace {

// Past the bounds nothing reaches a decoder, whatever the format, and the box stays empty;
// a picture just inside is shown. A GIF is judged by every image it holds, not only by the
// first one that GDI+ shows.
TEST_F(PreviewBoxTest, APicturePastTheBoundsIsShownInNoFormat) {
  const PictureBounds bounds;
  const LONG past = static_cast<LONG>(bounds.maxSide) + 1;
  const struct {
    const char* name;
    Bytes bytes;
    bool shown;
  } cases[] = {
      {"bmp just inside", EncodeBmp(bounds.maxSide, 1), true},
      {"bmp just past", EncodeBmp(bounds.maxSide + 1, 1), false},
      {"gif small", EncodeGif(8, {{8, 8}}), true},
      {"gif image past the bounds on a small screen", EncodeGif(8, {{past, 1}}), false},
      {"gif second image past the bounds", EncodeGif(8, {{8, 8}, {past, 1}}), false},
      {"png header of 25000 x 25000",
       Bytes("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x61\xA8\0\0\x61\xA8\x08\x06\0\0\0", 29), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetPreviewPicture(box_, c.bytes), c.shown);
    EXPECT_EQ(PreviewHasPicture(box_), c.shown);
  }
}

}  // namespace
}  // namespace pictavo
