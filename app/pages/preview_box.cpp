#include "app/pages/preview_box.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/jpeg/decode_jpeg.h"

namespace pictavo {
namespace {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

// What a preview box owns: the picture already scaled to its place.
struct PreviewState {
  HBITMAP bitmap = nullptr;
  SIZE size{};
  bool centred = true;
  ~PreviewState() {
    if (bitmap) DeleteObject(bitmap);
  }
};

struct GpBitmapDeleter {
  void operator()(GpBitmap* bitmap) const { GdipDisposeImage(bitmap); }
};
using UniqueGpBitmap = std::unique_ptr<GpBitmap, GpBitmapDeleter>;

struct GlobalDeleter {
  void operator()(void* memory) const { GlobalFree(memory); }
};

struct StreamRelease {
  void operator()(IStream* stream) const { stream->Release(); }
};

PreviewState* StateOf(HWND box) {
  return reinterpret_cast<PreviewState*>(GetWindowLongPtrW(box, GWLP_USERDATA));
}

// JPEG bytes through libjpeg; the decoded pixels are copied into a GDI+ bitmap.
UniqueGpBitmap DecodeWithLibjpeg(const std::string& bytes) {
  auto image = DecodeJpeg(bytes);
  if (!image) return nullptr;
  GpBitmap* bitmap = nullptr;
  if (GdipCreateBitmapFromScan0(image->width, image->height, 0, PixelFormat32bppRGB, nullptr, &bitmap) != Ok) {
    return nullptr;
  }
  UniqueGpBitmap owned(bitmap);
  Rect all(0, 0, image->width, image->height);
  BitmapData data{};
  if (GdipBitmapLockBits(bitmap, &all, ImageLockModeWrite, PixelFormat32bppRGB, &data) != Ok) return nullptr;
  const auto* source = image->pixels.data();
  for (int y = 0; y < image->height; ++y) {
    std::copy_n(source + static_cast<size_t>(y) * image->width * 4, static_cast<size_t>(image->width) * 4,
                static_cast<unsigned char*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride);
  }
  GdipBitmapUnlockBits(bitmap, &data);
  return owned;
}

// Any other format GDI+ reads (PNG, GIF, BMP).
UniqueGpBitmap DecodeWithGdiplus(const std::string& bytes) {
  std::unique_ptr<void, GlobalDeleter> memory(GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
  if (!memory) return nullptr;
  void* target = GlobalLock(memory.get());
  if (!target) return nullptr;
  std::copy(bytes.begin(), bytes.end(), static_cast<char*>(target));
  GlobalUnlock(memory.get());
  IStream* rawStream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(memory.get(), FALSE, &rawStream))) return nullptr;
  std::unique_ptr<IStream, StreamRelease> stream(rawStream);
  GpBitmap* decoded = nullptr;
  if (GdipCreateBitmapFromStream(stream.get(), &decoded) != Ok || !decoded) return nullptr;
  UniqueGpBitmap owned(decoded);
  // Copy out, so that nothing keeps reading the stream once it is gone.
  UINT width = 0, height = 0;
  GdipGetImageWidth(decoded, &width);
  GdipGetImageHeight(decoded, &height);
  GpBitmap* copy = nullptr;
  if (width == 0 || height == 0 ||
      GdipCloneBitmapAreaI(0, 0, width, height, PixelFormat32bppARGB, decoded, &copy) != Ok) {
    return nullptr;
  }
  return UniqueGpBitmap(copy);
}

bool LooksLikeJpeg(const std::string& bytes) {
  return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// The picture drawn at its place size onto the box's background colour.
HBITMAP RenderScaled(GpBitmap* picture, SIZE place, COLORREF background) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, place.cx, place.cy);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!bitmap || !dc) {
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    return nullptr;
  }
  HGDIOBJ previous = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(background);
  RECT all{0, 0, place.cx, place.cy};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  GpGraphics* graphics = nullptr;
  if (GdipCreateFromHDC(dc, &graphics) == Ok) {
    GdipSetInterpolationMode(graphics, InterpolationModeHighQualityBicubic);
    GdipSetPixelOffsetMode(graphics, PixelOffsetModeHighQuality);
    GdipDrawImageRectI(graphics, picture, 0, 0, place.cx, place.cy);
    GdipDeleteGraphics(graphics);
  }
  SelectObject(dc, previous);
  DeleteDC(dc);
  return bitmap;
}

void Paint(HWND box) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(box, &ps);
  RECT client;
  GetClientRect(box, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  if (PreviewState* state = StateOf(box); state && state->bitmap) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(source, state->bitmap);
    const int x = state->centred ? (client.right - state->size.cx) / 2 : 0;
    const int y = state->centred ? (client.bottom - state->size.cy) / 2 : 0;
    BitBlt(dc, x, y, state->size.cx, state->size.cy, source, 0, 0, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
  }
  EndPaint(box, &ps);
}

LRESULT CALLBACK PreviewBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      SetWindowLongPtrW(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new PreviewState));
      return 0;
    case WM_NCDESTROY:
      delete StateOf(box);
      SetWindowLongPtrW(box, GWLP_USERDATA, 0);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT:
      Paint(box);
      return 0;
    default:
      return DefWindowProcW(box, message, wParam, lParam);
  }
}

}  // namespace

void RegisterPreviewBoxClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PreviewBoxProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPreviewBoxClass;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

bool SetPreviewPicture(HWND box, const std::string& bytes, PicturePlacement placement) {
  PreviewState* state = StateOf(box);
  if (!state) return false;
  if (state->bitmap) {
    DeleteObject(state->bitmap);
    state->bitmap = nullptr;
  }
  UniqueGpBitmap picture;
  if (!bytes.empty()) picture = LooksLikeJpeg(bytes) ? DecodeWithLibjpeg(bytes) : DecodeWithGdiplus(bytes);
  if (picture) {
    UINT width = 0, height = 0;
    GdipGetImageWidth(picture.get(), &width);
    GdipGetImageHeight(picture.get(), &height);
    RECT client;
    GetClientRect(box, &client);
    const double room = std::min(static_cast<double>(client.right) / width, static_cast<double>(client.bottom) / height);
    const double scale = placement == PicturePlacement::kFitCentred ? std::min(1.0, room) : 1.0;
    SIZE place{std::max(1L, std::lround(width * scale)), std::max(1L, std::lround(height * scale))};
    state->bitmap = RenderScaled(picture.get(), place, GetSysColor(COLOR_WINDOW));
    state->size = place;
    state->centred = placement == PicturePlacement::kFitCentred;
  }
  InvalidateRect(box, nullptr, FALSE);
  return state->bitmap != nullptr;
}

bool PreviewHasPicture(HWND box, SIZE* placedSize) {
  PreviewState* state = StateOf(box);
  if (!state || !state->bitmap) return false;
  if (placedSize) *placedSize = state->size;
  return true;
}

}  // namespace pictavo
