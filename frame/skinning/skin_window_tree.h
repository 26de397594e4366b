#pragma once
#include <windows.h>

namespace pictavo {

// Skins every descendant of `root` and then `root` itself: push buttons (and check boxes
// or radio buttons drawn like push buttons) become owner-drawn with ButtonProc, every
// other window gets ContainerProc. A second walk over the same tree changes nothing.
void SkinWindowTree(HWND root);

}  // namespace pictavo
