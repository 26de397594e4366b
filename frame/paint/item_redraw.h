#pragma once
#include <windows.h>

namespace pictavo {

// Redraws one visible item in the cache and on the screen, restoring its rectangle from
// the back buffer first. Invisible items are not touched.
void RedrawItem(HWND window, int itemIndex);

// Places the visible page tabs again from x 5 and redraws the tab strip.
void RelayoutTabs(HWND window);

}  // namespace pictavo
