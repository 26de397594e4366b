#pragma once
// The frame's maximise: the window grows to the work area by a plain move and size, and
// goes back to where it was. The system's own maximised state is left alone because
// under Wine it moves such a window without growing it (the X window of a maximised,
// managed window is left for a window manager to size, and SetWindowRgn during that
// change keeps the old size).
#include <windows.h>

namespace pictavo {

// Maximised by the frame or by the system.
bool IsFrameMaximized(HWND window);
// True while the frame's own maximise holds, whatever the system says.
bool HoldsFrameMaximize(HWND window);
void MaximizeFrame(HWND window);
// Back to the bounds the window had before MaximizeFrame; false when it was not
// maximised by the frame.
bool RestoreFrame(HWND window);

}  // namespace pictavo
