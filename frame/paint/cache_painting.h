#pragma once
#include <windows.h>

namespace pictavo {

// WM_PAINT copies the invalid rectangle from the cache (result 0); WM_ERASEBKGND copies
// the whole cache onto the given DC (result 1). The frame is never recomposed here.
LRESULT PaintFromCache(HWND window, UINT message, WPARAM wParam);

// Repaints the 3-pixel strips left and right of the page panel, which the page window
// does not cover and the system may paint over on activation changes.
void PaintSideStrips(HWND window);

}  // namespace pictavo
