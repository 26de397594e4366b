#pragma once
// The painter's two off-screen buffers per frame window, kept in window properties:
// the cache holds the finished frame, the back buffer the frame without icon, title and
// items, from which a single item's rectangle is restored before it is drawn again.
#include <windows.h>

namespace pictavo {

HDC CacheDc(HWND window);
HDC BackDc(HWND window);

// Makes the two DCs on first use and gives both a new width x height bitmap, deleting the
// bitmaps of the previous build.
void ReplaceBackBuffers(HWND window, HDC windowDc, int width, int height);

// Deletes both DCs and bitmaps and clears their properties.
void ReleaseBackBuffers(HWND window);

}  // namespace pictavo
