#pragma once
// Hover, press and click of a frame's items.
#include <windows.h>

namespace pictavo {

// Updates hover and press for a mouse message at (x, y) and fires a click on button-up
// over the item that was pressed. True when the point is over an active item (a visible
// caption button or page tab; the status text never counts).
bool TrackItems(HWND window, UINT message, int x, int y);

// Runs what a click on the item does: page switch and handler, or the caption command.
void ClickItem(HWND window, int itemIndex);

// Drops hover and press when the mouse leaves the window; a pending press is cancelled.
void ClearItemStates(HWND window);

}  // namespace pictavo
