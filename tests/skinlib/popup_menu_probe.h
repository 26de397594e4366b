#pragma once
// Pops up a real menu and looks at its window while it is open, for tests of the
// skin library's effect on menus.
#include <windows.h>

namespace pictavo::test_support {

struct PopupMenuLook {
  bool seen = false;  // a menu window appeared while the menu was tracked
  bool layered = false;
  bool hasAttributes = false;
  BYTE alpha = 0;
  DWORD flags = 0;
};

// Tracks a two-item pop-up menu for `owner` (a window of this thread whose procedure
// is ProbeOwnerProcedure, made by MakeProbeOwnerWindow) and closes it again.
PopupMenuLook PopUpMenuAndLook(HWND owner);

// A visible top-level window able to own the probe's menus; destroy it when done.
HWND MakeProbeOwnerWindow();

}  // namespace pictavo::test_support
