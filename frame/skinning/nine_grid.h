#pragma once
#include <windows.h>

namespace pictavo {

// Stretches `source` of the control picture onto `destination`, keeping the borders
// between `source` and `inner` unscaled (corners copied, edges stretched along one axis).
void DrawNineGrid(HDC dc, const RECT& destination, const RECT& source, const RECT& inner);

}  // namespace pictavo
