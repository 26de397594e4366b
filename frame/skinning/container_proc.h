#pragma once
#include <windows.h>

namespace pictavo {

// Procedure of every other window of a skinned tree: face-colour background and the
// owner drawing of its skinned buttons.
LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_DRAWITEM: paints skinned buttons (result 1); anything else goes to the saved procedure.
LRESULT OnDrawItem(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace pictavo
