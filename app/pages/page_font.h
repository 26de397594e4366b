#pragma once
#include <windows.h>

namespace pictavo {

// The one font of the page controls ("宋体", 9 points), made on first use and kept for
// the whole run.
HFONT PageFont();

}  // namespace pictavo
