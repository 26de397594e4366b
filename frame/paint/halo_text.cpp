#include "frame/paint/halo_text.h"

#include <string>

#include "frame/resources/drawing_resources.h"
#include "frame/resources/text_conversion.h"

namespace pictavo {

void DrawHaloText(Gdiplus::GpGraphics* graphics, std::wstring_view text, const Gdiplus::GpFont* font, float x,
                  float y, float width, float height, const Gdiplus::GpStringFormat* format) {
  if (!graphics || !font || text.empty()) return;
  const DrawingResources& res = TheDrawingResources();
  const std::wstring terminated(text);
  static constexpr int kOffsets[6][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {1, -1}, {1, 0}, {1, 1}};
  for (const auto& offset : kOffsets) {
    const Gdiplus::RectF layout(x + offset[0], y + offset[1], width, height);
    gp::GdipDrawString(graphics, terminated.c_str(), -1, font, &layout, format, res.shadowBrush.get());
  }
  const Gdiplus::RectF layout(x, y, width, height);
  gp::GdipDrawString(graphics, terminated.c_str(), -1, font, &layout, format, res.textBrush.get());
}

void DrawHaloText(Gdiplus::GpGraphics* graphics, std::string_view gbkText, const Gdiplus::GpFont* font, float x,
                  float y, float width, float height, const Gdiplus::GpStringFormat* format) {
  DrawHaloText(graphics, std::wstring_view(AnsiToWide(gbkText)), font, x, y, width, height, format);
}

}  // namespace pictavo
