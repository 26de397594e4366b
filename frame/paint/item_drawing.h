#pragma once
#include <windows.h>

#include "frame/object/frame_item.h"
#include "base/gdiplus_handles.h"

namespace pictavo {

// Draws one item onto `dc` (with `graphics` made on that DC).
void DrawItem(const FrameItem& item, HDC dc, Gdiplus::GpGraphics* graphics);

}  // namespace pictavo
