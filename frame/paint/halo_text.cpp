#include "frame/paint/halo_text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame/resources/drawing_resources.h"
#include "base/gbk_wide.h"

namespace pictavo {

namespace {

// The halo: the text drawn in the shadow colour at these offsets, then the text on top.
constexpr int kOffsets[6][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {1, -1}, {1, 0}, {1, 1}};

struct BitmapDeleter {
  void operator()(Gdiplus::GpBitmap* bitmap) const { gp::GdipDisposeImage(bitmap); }
};
using BitmapPtr = std::unique_ptr<Gdiplus::GpBitmap, BitmapDeleter>;

struct Colour {
  float r, g, b, a;  // 0..1, straight
};

Colour ColourOf(const Gdiplus::GpSolidFill* brush) {
  Gdiplus::ARGB argb = 0;
  gp::GdipGetSolidFillColor(const_cast<Gdiplus::GpSolidFill*>(brush), &argb);
  return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
          ((argb >> 24) & 0xFF) / 255.0f};
}

// The text drawn seven times, the six halo copies and the text on top, without a layer:
// for a layout without limits, or when a layer cannot be made.
void DrawSevenTimes(Gdiplus::GpGraphics* graphics, const std::wstring& text, const Gdiplus::GpFont* font, float x,
                    float y, float width, float height, const Gdiplus::GpStringFormat* format) {
  const DrawingResources& res = TheDrawingResources();
  for (const auto& offset : kOffsets) {
    const Gdiplus::RectF layout(x + offset[0], y + offset[1], width, height);
    gp::GdipDrawString(graphics, text.c_str(), -1, font, &layout, format, res.shadowBrush.get());
  }
  const Gdiplus::RectF layout(x, y, width, height);
  gp::GdipDrawString(graphics, text.c_str(), -1, font, &layout, format, res.textBrush.get());
}

}  // namespace

void DrawHaloText(Gdiplus::GpGraphics* graphics, std::wstring_view text, const Gdiplus::GpFont* font, float x, float y,
                  float width, float height, const Gdiplus::GpStringFormat* format) {
  if (!graphics || !font || text.empty()) return;
  const DrawingResources& res = TheDrawingResources();
  const std::wstring terminated(text);
  if (width <= 0 || height <= 0 || !res.shadowBrush || !res.textBrush) {
    DrawSevenTimes(graphics, terminated, font, x, y, width, height, format);
    return;
  }
  // Laying text out is what costs: the six halo copies come from one coverage mask, drawn
  // on a layer one pixel larger all round and stacked up as six drawings would be.
  const int left = static_cast<int>(std::floor(x)) - 1;
  const int top = static_cast<int>(std::floor(y)) - 1;
  const int w = static_cast<int>(std::ceil(x + width)) + 1 - left;
  const int h = static_cast<int>(std::ceil(y + height)) + 1 - top;
  Gdiplus::GpBitmap* raw = nullptr;
  if (gp::GdipCreateBitmapFromScan0(w, h, 0, PixelFormat32bppPARGB, nullptr, &raw) != Gdiplus::Ok) {
    DrawSevenTimes(graphics, terminated, font, x, y, width, height, format);
    return;
  }
  BitmapPtr layer(raw);
  {
    Gdiplus::GpGraphics* rawLayerGraphics = nullptr;
    if (gp::GdipGetImageGraphicsContext(layer.get(), &rawLayerGraphics) != Gdiplus::Ok) {
      DrawSevenTimes(graphics, terminated, font, x, y, width, height, format);
      return;
    }
    GraphicsPtr layerGraphics(rawLayerGraphics);
    Gdiplus::TextRenderingHint hint = Gdiplus::TextRenderingHintSystemDefault;
    gp::GdipGetTextRenderingHint(graphics, &hint);
    // Coverage, not colour, is wanted from the mask: ClearType's coloured fringes have no
    // meaning on a layer.
    if (hint == Gdiplus::TextRenderingHintClearTypeGridFit) hint = Gdiplus::TextRenderingHintAntiAliasGridFit;
    gp::GdipSetTextRenderingHint(layerGraphics.get(), hint);
    const Gdiplus::RectF layout(x - left, y - top, width, height);
    gp::GdipDrawString(layerGraphics.get(), terminated.c_str(), -1, font, &layout, format, res.textBrush.get());
  }
  Gdiplus::Rect all(0, 0, w, h);
  Gdiplus::BitmapData data{};
  if (gp::GdipBitmapLockBits(layer.get(), &all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite,
                             PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
    DrawSevenTimes(graphics, terminated, font, x, y, width, height, format);
    return;
  }
  std::vector<float> mask(static_cast<size_t>(w) * h);
  for (int row = 0; row < h; ++row) {
    const auto* pixels = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data.Scan0) + row * data.Stride);
    for (int column = 0; column < w; ++column) mask[row * w + column] = (pixels[column] >> 24) / 255.0f;
  }
  const Colour shadow = ColourOf(res.shadowBrush.get());
  auto coverage = [&](int column, int row) {
    return column < 0 || row < 0 || column >= w || row >= h ? 0.0f : mask[row * w + column];
  };
  for (int row = 0; row < h; ++row) {
    auto* pixels = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.Scan0) + row * data.Stride);
    for (int column = 0; column < w; ++column) {
      // Premultiplied "over", layer by layer from the bottom.
      float r = 0, g = 0, b = 0, a = 0;
      auto over = [&](const Colour& c, float cover) {
        const float alpha = c.a * cover;
        if (alpha <= 0) return;
        r = c.r * alpha + r * (1 - alpha);
        g = c.g * alpha + g * (1 - alpha);
        b = c.b * alpha + b * (1 - alpha);
        a = alpha + a * (1 - alpha);
      };
      for (const auto& offset : kOffsets) over(shadow, coverage(column - offset[0], row - offset[1]));
      auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
      pixels[column] = byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
    }
  }
  gp::GdipBitmapUnlockBits(layer.get(), &data);
  gp::GdipDrawImageRectRectI(graphics, layer.get(), left, top, w, h, 0, 0, w, h, Gdiplus::UnitPixel, nullptr, nullptr,
                             nullptr);
  // The text itself is drawn straight onto its background: GDI+ blends text edges with a
  // contrast curve that a layer cannot carry, and the white edges show it most.
  const Gdiplus::RectF layout(x, y, width, height);
  gp::GdipDrawString(graphics, terminated.c_str(), -1, font, &layout, format, res.textBrush.get());
}

void DrawHaloText(Gdiplus::GpGraphics* graphics, std::string_view gbkText, const Gdiplus::GpFont* font, float x,
                  float y, float width, float height, const Gdiplus::GpStringFormat* format) {
  DrawHaloText(graphics, std::wstring_view(GbkToWide(gbkText)), font, x, y, width, height, format);
}

}  // namespace pictavo
