#pragma once
// Pop-up menu windows: recognising them and making them translucent.
#include <windows.h>

namespace pictavo {

// True for a window of the system's pop-up menu class "#32768".
bool IsPopupMenuWindow(HWND window);

// Gives the window WS_EX_LAYERED and the constant opacity `alpha`.
bool MakeWindowTranslucent(HWND window, BYTE alpha);

}  // namespace pictavo
