#pragma once
// Showing the page window of a tab inside the page panel, and the Maximize/Restore pair.
#include <windows.h>

#include <optional>

namespace pictavo {

// Makes `page` a caption-less child of `frame` unless it already is one of its children.
void AdoptPageWindow(HWND frame, HWND page);

// Shows the page window of tab `itemIndex` and hides those of the other tabs.
void ShowPage(HWND window, int itemIndex);

// Places the visible page window in the page panel.
void LayoutPageWindow(HWND window);

// Shows Maximize (item 2) or Restore (item 3); the state defaults to IsZoomed. Draws
// nothing; answers whether the visible button changed.
bool UpdateMaximizeState(HWND window, std::optional<bool> maximized = std::nullopt);

}  // namespace pictavo
