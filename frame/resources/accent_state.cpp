#include "frame/resources/accent_state.h"

#include "base/gdi_handles.h"
#include "frame/resources/gdiplus_factories.h"
#include "frame/resources/skin_image.h"
#include "frame/resources/window_helpers.h"

namespace pictavo {

AccentState& TheAccentState() {
  static AccentState state;
  return state;
}

COLORREF AverageColor(Gdiplus::GpImage* image) {
  if (!image) return 0;
  // Wine's GDI+ samples instead of averaging when it shrinks a picture to one pixel, so the
  // picture is sampled into a small grid and the grid averaged here. Nearest-neighbour
  // sampling keeps the transparent outside of the picture from bleeding into the border
  // samples, so a one-colour picture comes back unchanged.
  constexpr int kGrid = 32;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kGrid;
  info.bmiHeader.biHeight = -kGrid;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  BitmapHandle grid(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  MemoryDc dc(CreateCompatibleDC(nullptr));
  if (!grid || !dc || !bits) return 0;
  SelectedObject selected(dc.get(), grid.get());
  {
    GraphicsPtr graphics = GraphicsOnDc(dc.get());
    if (!graphics) return 0;
    gp::GdipSetInterpolationMode(graphics.get(), Gdiplus::InterpolationModeNearestNeighbor);
    gp::GdipSetPixelOffsetMode(graphics.get(), Gdiplus::PixelOffsetModeHalf);
    gp::GdipDrawImageRect(graphics.get(), image, 0.0f, 0.0f, static_cast<float>(kGrid), static_cast<float>(kGrid));
  }
  GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(bits);
  uint64_t red = 0, green = 0, blue = 0;
  for (int i = 0; i < kGrid * kGrid; ++i) {
    red += (pixels[i] >> 16) & 0xFF;
    green += (pixels[i] >> 8) & 0xFF;
    blue += pixels[i] & 0xFF;
  }
  constexpr uint64_t kCount = kGrid * kGrid;
  return RGB((red + kCount / 2) / kCount, (green + kCount / 2) / kCount, (blue + kCount / 2) / kCount);
}

void TakeAccentFromPicture() {
  AccentState& accent = TheAccentState();
  const SkinImage& picture = TheSkinImage();
  accent.accentBrush.reset();
  accent.pictureWidth = picture.GetWidth();
  accent.pictureHeight = picture.GetHeight();
  accent.accentColor = AverageColor(picture.GetImage());
  accent.accentBrush = MakeSolidBrush(MakeArgb(accent.accentColor, 255));
}

void ResetAccentToColor(COLORREF colour) {
  TheSkinImage().Clear();
  AccentState& accent = TheAccentState();
  accent.accentBrush.reset();
  accent.accentBrush = MakeSolidBrush(MakeArgb(colour, 255));
}

}  // namespace pictavo
