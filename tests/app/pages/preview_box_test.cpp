// The preview box on real windows: which bytes it shows, and at what size.
#include "app/pages/preview_box.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h expects FILE and size_t to be declared
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "app/jpeg/decode_jpeg.h"
#include "base/bytes.h"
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
