#pragma once
#include <windows.h>

namespace pictavo {

// Procedure of a skinned push button: hover and press faces, and its own check state.
LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam);

// Stores the draw state and repaints the button, only when the state really changes.
void SetDrawState(HWND button, int state);

}  // namespace pictavo
