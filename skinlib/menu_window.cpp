/*
 * Recognises pop-up menus by window class name and fades a window through its layered style.
 */
#include "skinlib/menu_window.h"

#include <cwchar>
#include <iterator>

namespace pictavo {

bool IsPopupMenuWindow(HWND window) {
  wchar_t name[16] = {};
  const int length = GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return length > 0 && std::wcscmp(name, L"#32768") == 0;
}

bool MakeWindowTranslucent(HWND window, BYTE alpha) {
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  // The style must be on before the opacity is set, or SetLayeredWindowAttributes fails.
  if (!(exStyle & WS_EX_LAYERED)) SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
  return SetLayeredWindowAttributes(window, 0, alpha, LWA_ALPHA) != FALSE;
}

}  // namespace pictavo
