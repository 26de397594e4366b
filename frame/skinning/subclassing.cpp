/*
 * Replaces a window's procedure and keeps the earlier one in a window property, through which
 * messages are passed down.
 */
#include "frame/skinning/subclassing.h"

#include "frame/resources/window_helpers.h"

namespace pictavo {

bool Subclass(HWND window, WNDPROC procedure) {
  // Installing the same procedure twice would save it as its own predecessor, and CallOldProc
  // would recurse without end.
  if (ReadProperty(window, kOldProcProperty) != 0) return false;
  const LONG_PTR previous = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
  WriteProperty(window, kOldProcProperty, previous);
  return true;
}

LRESULT CallOldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto previous = reinterpret_cast<WNDPROC>(ReadProperty(window, kOldProcProperty));
  if (!previous) return DefWindowProcW(window, message, wParam, lParam);
  return CallWindowProcW(previous, window, message, wParam, lParam);
}

}  // namespace pictavo
