#pragma once
#include <windows.h>

namespace pictavo {

// Paints a skinned push button completely onto `dc`, or onto its own DC when `dc` is null.
void PaintSkinnedButton(HWND button, HDC dc);

}  // namespace pictavo
