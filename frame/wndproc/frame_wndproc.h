#pragma once
#include <windows.h>

namespace pictavo {

// The procedure a frame window gets when the frame takes it over. Whatever it does not
// consume goes on to the window's saved procedure.
LRESULT CALLBACK FrameWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Timer that repaints the side strips once, shortly after activation changes.
inline constexpr UINT_PTR kSideStripTimer = 5566;

}  // namespace pictavo
