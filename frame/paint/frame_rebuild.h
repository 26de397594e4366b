#pragma once
#include <windows.h>

namespace pictavo {

// Composes the whole frame into both buffers when forced or when the window size changed
// since the last build; draws nothing on the screen.
void RebuildFrame(HWND window, bool force);

// Number of full compositions since start, so that callers can see a change did not
// recompose the frame.
long RebuildCount();

}  // namespace pictavo
