#pragma once
// White text with a dark halo, readable on any background picture.
#include <string_view>

#include "base/gdiplus_handles.h"

namespace pictavo {

// A width or height of 0 means no layout limit; a null format is the GDI+ default.
void DrawHaloText(Gdiplus::GpGraphics* graphics, std::wstring_view text, const Gdiplus::GpFont* font, float x, float y,
                  float width = 0, float height = 0, const Gdiplus::GpStringFormat* format = nullptr);
// The same for GBK text.
void DrawHaloText(Gdiplus::GpGraphics* graphics, std::string_view gbkText, const Gdiplus::GpFont* font, float x,
                  float y, float width = 0, float height = 0, const Gdiplus::GpStringFormat* format = nullptr);

}  // namespace pictavo
