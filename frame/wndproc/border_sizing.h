#pragma once
// Resizing a frame window by its own borders, its cursors and its size limits.
#include <windows.h>

#include <optional>

namespace pictavo {

// Hit code for a screen point on a sizable frame's border; nullopt to let the saved
// procedure answer (sizing off, or the point is inside).
std::optional<LRESULT> HitTestBorders(HWND window, int screenX, int screenY);

// Starts system sizing for a border hit code (10..17) unless the window is maximized.
void StartBorderSizing(HWND window, WPARAM hitCode, LPARAM lParam);

// Sets the cursor for a hit code; false when the saved procedure should handle it.
bool SetSizingCursor(HWND window, WPARAM cursorWindow, LPARAM lParam);

void FillSizeLimits(HWND window, MINMAXINFO* info);

}  // namespace pictavo
