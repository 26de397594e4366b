#include "app/pages/preview_box.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/jpeg/decode_jpeg.h"
#include "base/base_window.h"
#include "base/gdi_handles.h"
#include "base/gdiplus_handles.h"
#include "base/picture_size.h"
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

// A picture ready to draw: the GDI+ image and the memory it reads its pixels from.
struct DecodedPicture {
  std::vector<std::uint8_t> pixels;  // libjpeg's, wrapped by the image rather than copied
  DecodedImage decoded;              // declared after the pixels: released before them
  explicit operator bool() const { return static_cast<bool>(decoded); }
};

// JPEG bytes through libjpeg; GDI+ draws straight from the decoded pixels.
DecodedPicture DecodeWithLibjpeg(const Bytes& bytes) {
  auto image = DecodeJpeg(bytes);
  if (!image) return {};
  DecodedPicture picture;
  picture.pixels = std::move(image->pixels);
  GpBitmap* bitmap = nullptr;
  if (DllExports::GdipCreateBitmapFromScan0(image->width, image->height, image->width * 4, PixelFormat32bppRGB,
                                            picture.pixels.data(), &bitmap) != Ok) {
    return {};
  }
  picture.decoded.image.reset(bitmap);
  return picture;
}

// Any raster format GDI+ reads, within the same bounds (ImageFromBytes checks them).
DecodedPicture DecodeWithGdiplus(const Bytes& bytes) {
  DecodedPicture picture;
  picture.decoded = ImageFromBytes(bytes);
  return picture;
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
  bitmap_.Reset();  // the old picture goes before the new one is decoded
  DecodedPicture picture;
  // Past the bounds nothing is decoded: decoders allocate whatever size the header names.
  if (PictureMayBeDecoded(bytes)) {
    if (LooksLikeJpeg(bytes)) picture = DecodeWithLibjpeg(bytes);
    // A JPEG libjpeg refuses may still be one the system's decoder reads.
    if (!picture) picture = DecodeWithGdiplus(bytes);
  }
  if (picture) {
    UINT width = 0, height = 0;
    DllExports::GdipGetImageWidth(picture.decoded.image.get(), &width);
    DllExports::GdipGetImageHeight(picture.decoded.image.get(), &height);
    RECT client;
    GetClientRect(window_, &client);
    if (width > 0 && height > 0) {
      const double room =
          std::min(static_cast<double>(client.right) / width, static_cast<double>(client.bottom) / height);
      const double scale = placement == PicturePlacement::kFitCentred ? std::min(1.0, room) : 1.0;
      const SIZE place{std::max(1L, std::lround(width * scale)), std::max(1L, std::lround(height * scale))};
      bitmap_ = RenderScaled(picture.decoded.image.get(), place, GetSysColor(COLOR_WINDOW));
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
