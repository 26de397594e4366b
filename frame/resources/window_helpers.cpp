/*
 * Reads a window's outer size and edits its style bits.
 */
#include "frame/resources/window_helpers.h"

namespace pictavo {

WindowSize GetWindowSize(HWND window) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return {};
  return {rect.right - rect.left, rect.bottom - rect.top};
}

int ModifyStyle(HWND window, LONG_PTR remove, LONG_PTR add, UINT extraFlags) {
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  // Removal comes first, so a bit present in both masks ends up set.
  const LONG_PTR changed = (style & ~remove) | add;
  if (changed == style) return 0;
  SetWindowLongPtrW(window, GWL_STYLE, changed);
  if (extraFlags != 0) {
    // The zero position and size are ignored; only extraFlags takes effect here.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | extraFlags);
  }
  return 1;
}

}  // namespace pictavo
