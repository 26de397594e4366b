#include "app/pages/preview_box.h"

#include <algorithm>
#include <cmath>

#include "app/jpeg/decode_jpeg.h"
#include "base/base_window.h"
#include "base/gdi_handles.h"
#include "base/gdiplus_handles.h"
#include "frame/resources/picture_loaders.h"

namespace pictavo {
namespace {

using namespace Gdiplus;

// A box is created by class name as a child control, so the window makes and ends its
// object: the picture already scaled to its place.
class PreviewBox : public BaseWindow<PreviewBox, WindowLifetime::kWindowOwnsObject> {
 public:
  static constexpr const wchar_t* kClassName = kPreviewBoxClass;

  bool Show(const Bytes& bytes, PicturePlacement placement);
  bool HasPicture(SIZE* placedSize) const;

 private:
  friend BaseWindow;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnPaint();

  BitmapHandle bitmap_;
  SIZE size_{};
  bool centred_ = true;
};

// JPEG bytes through libjpeg; the decoded pixels are copied into a GDI+ bitmap.
DecodedImage DecodeWithLibjpeg(const Bytes& bytes) {
  auto image = DecodeJpeg(bytes);
  if (!image) return {};
  GpBitmap* bitmap = nullptr;
  if (DllExports::GdipCreateBitmapFromScan0(image->width, image->height, 0, PixelFormat32bppRGB, nullptr,
                                            &bitmap) != Ok) {
    return {};
  }
  DecodedImage owned;
  owned.image.reset(bitmap);
  Rect all(0, 0, image->width, image->height);
  BitmapData data{};
  if (DllExports::GdipBitmapLockBits(bitmap, &all, ImageLockModeWrite, PixelFormat32bppRGB, &data) != Ok) return {};
  const auto* source = image->pixels.data();
  for (int y = 0; y < image->height; ++y) {
    std::copy_n(source + static_cast<size_t>(y) * image->width * 4, static_cast<size_t>(image->width) * 4,
                static_cast<unsigned char*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride);
  }
  DllExports::GdipBitmapUnlockBits(bitmap, &data);
  return owned;
}

// Any raster format GDI+ reads (PNG, GIF, BMP, JPEG); metafiles are no picture here.
// GDI+ decodes whatever size the file names when it draws, so the size, read from the
// header, is held to libjpeg's bounds first.
DecodedImage DecodeWithGdiplus(const Bytes& bytes) {
  DecodedImage decoded = ImageFromBytes(bytes);
  ImageType type = ImageTypeUnknown;
  if (!decoded || DllExports::GdipGetImageType(decoded.image.get(), &type) != Ok || type != ImageTypeBitmap) return {};
  const JpegLimits limits;
  UINT width = 0, height = 0;
  if (DllExports::GdipGetImageWidth(decoded.image.get(), &width) != Ok ||
      DllExports::GdipGetImageHeight(decoded.image.get(), &height) != Ok ||
      width > static_cast<UINT>(limits.maxSide) || height > static_cast<UINT>(limits.maxSide) ||
      static_cast<long long>(width) * height > limits.maxPixels) {
    return {};
  }
  return decoded;
}

bool LooksLikeJpeg(const Bytes& bytes) {
  return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// The picture drawn at its place size onto the box's background colour.
BitmapHandle RenderScaled(GpImage* picture, SIZE place, COLORREF background) {
  BitmapHandle bitmap;
  MemoryDc dc;
  {
    const WindowDc screen(nullptr);
    bitmap.Reset(CreateCompatibleBitmap(screen.get(), place.cx, place.cy));
    dc.Reset(CreateCompatibleDC(screen.get()));
  }
  if (!bitmap || !dc) return BitmapHandle();
  const SelectedObject selected(dc.get(), bitmap.get());
  const BrushHandle brush(CreateSolidBrush(background));
  RECT all{0, 0, place.cx, place.cy};
  FillRect(dc.get(), &all, brush.get());
  if (const GraphicsPtr graphics = GraphicsOnDc(dc.get())) {
    DllExports::GdipSetInterpolationMode(graphics.get(), InterpolationModeHighQualityBicubic);
    DllExports::GdipSetPixelOffsetMode(graphics.get(), PixelOffsetModeHighQuality);
    DllExports::GdipDrawImageRectI(graphics.get(), picture, 0, 0, place.cx, place.cy);
  }
  return bitmap;
}

LRESULT PreviewBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT:
      OnPaint();
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void PreviewBox::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  RECT client;
  GetClientRect(window_, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  if (bitmap_) {
    const MemoryDc source(CreateCompatibleDC(dc));
    const SelectedObject selected(source.get(), bitmap_.get());
    const int x = centred_ ? (client.right - size_.cx) / 2 : 0;
    const int y = centred_ ? (client.bottom - size_.cy) / 2 : 0;
    BitBlt(dc, x, y, size_.cx, size_.cy, source.get(), 0, 0, SRCCOPY);
  }
  EndPaint(window_, &ps);
}

bool PreviewBox::Show(const Bytes& bytes, PicturePlacement placement) {
  bitmap_.Reset();
  DecodedImage picture;
  if (!bytes.empty()) {
    if (LooksLikeJpeg(bytes)) picture = DecodeWithLibjpeg(bytes);
    // A JPEG libjpeg refuses may still be one the system's decoder reads.
    if (!picture) picture = DecodeWithGdiplus(bytes);
  }
  if (picture) {
    UINT width = 0, height = 0;
    DllExports::GdipGetImageWidth(picture.image.get(), &width);
    DllExports::GdipGetImageHeight(picture.image.get(), &height);
    RECT client;
    GetClientRect(window_, &client);
    if (width > 0 && height > 0) {
      const double room =
          std::min(static_cast<double>(client.right) / width, static_cast<double>(client.bottom) / height);
      const double scale = placement == PicturePlacement::kFitCentred ? std::min(1.0, room) : 1.0;
      const SIZE place{std::max(1L, std::lround(width * scale)), std::max(1L, std::lround(height * scale))};
      bitmap_ = RenderScaled(picture.image.get(), place, GetSysColor(COLOR_WINDOW));
      size_ = place;
      centred_ = placement == PicturePlacement::kFitCentred;
    }
  }
  InvalidateRect(window_, nullptr, FALSE);
  return static_cast<bool>(bitmap_);
}

bool PreviewBox::HasPicture(SIZE* placedSize) const {
  if (!bitmap_) return false;
  if (placedSize) *placedSize = size_;
  return true;
}

}  // namespace

void RegisterPreviewBoxClass() { PreviewBox::WindowClass(); }

bool SetPreviewPicture(HWND box, const std::string& bytes, PicturePlacement placement) {
  PreviewBox* preview = PreviewBox::FromWindow(box);
  return preview && preview->Show(bytes, placement);
}

bool PreviewHasPicture(HWND box, SIZE* placedSize) {
  const PreviewBox* preview = PreviewBox::FromWindow(box);
  return preview && preview->HasPicture(placedSize);
}

}  // namespace pictavo
