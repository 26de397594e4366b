#pragma once
// Makers of GDI+ brushes and fonts; each answers null when GDI+ refuses.
#include <cstdint>
#include <string_view>

#include "base/gdiplus_handles.h"

namespace pictavo {

SolidBrushPtr MakeSolidBrush(uint32_t argb);

// Family name in GBK; style 0 regular, 1 bold; unit 2 is pixels. A family the system
// does not have (宋体 is missing on many systems and under Wine) falls back to an
// installed one (see font_families.h), so that text is still drawn.
FontPtr MakeFont(std::string_view gbkFamily, float size, int style, int unit);

}  // namespace pictavo
