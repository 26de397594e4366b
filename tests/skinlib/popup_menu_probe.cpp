#include "tests/skinlib/popup_menu_probe.h"

#include <memory>
#include <string>
#include <type_traits>

namespace pictavo::test_support {
namespace {

constexpr UINT_PTR kLookTimer = 7;
constexpr int kMaxLooks = 100;  // 5 s at 50 ms: a menu that never shows ends the wait
constexpr wchar_t kOwnerClass[] = L"PictavoPopupMenuProbeOwner";

// Lives on the stack of PopUpMenuAndLook, so the owner may point to it only while that call runs.
struct ProbeState {
  PopupMenuLook look;
  int looks = 0;
};

BOOL CALLBACK FindShownMenu(HWND window, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  // This is the system's window class for menus.
  if (std::wstring(name) == L"#32768" && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// The timer fires inside the menu's own modal loop, which dispatches it here.
LRESULT CALLBACK OwnerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kLookTimer) {
    auto* state = reinterpret_cast<ProbeState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // A tick already queued when the timer is killed can still arrive later; the pointer has been
    // cleared by then and the tick is ignored.
    if (!state) return 0;
    HWND menu = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindShownMenu, reinterpret_cast<LPARAM>(&menu));
    if (menu) {
      state->look.seen = true;
      state->look.layered = (GetWindowLongPtrW(menu, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
      COLORREF key = 0;
      // This fails for a layered window drawn through UpdateLayeredWindow, which is why it is
      // recorded apart from the style bit.
      state->look.hasAttributes =
          GetLayeredWindowAttributes(menu, &key, &state->look.alpha, &state->look.flags) != FALSE;
    }
    // Looks are counted only while no menu is found, and the hundredth one gives up.
    if (menu || ++state->looks >= kMaxLooks) EndMenu();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND MakeProbeOwnerWindow() {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = OwnerProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kOwnerClass;
  RegisterClassW(&windowClass);  // fails harmlessly when already registered
  return CreateWindowExW(0, kOwnerClass, L"probe owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

PopupMenuLook PopUpMenuAndLook(HWND owner) {
  ProbeState state;
  SetWindowLongPtrW(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  // A menu that belongs to no window is not freed by the system, so the pointer destroys it.
  std::unique_ptr<std::remove_pointer_t<HMENU>, decltype(&DestroyMenu)> menu(CreatePopupMenu(), &DestroyMenu);
  AppendMenuW(menu.get(), MF_STRING, 1, L"first");
  AppendMenuW(menu.get(), MF_STRING, 2, L"second");
  SetForegroundWindow(owner);
  // Has to start before TrackPopupMenu, which returns only once the menu is closed.
  SetTimer(owner, kLookTimer, 50, nullptr);
  TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_NONOTIFY, 120, 120, 0, owner, nullptr);
  KillTimer(owner, kLookTimer);
  SetWindowLongPtrW(owner, GWLP_USERDATA, 0);
  return state.look;
}

}  // namespace pictavo::test_support
