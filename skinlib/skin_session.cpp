#include "skinlib/skin_session.h"

#include <cstddef>
#include <span>

#include "skinlib/menu_window.h"

namespace pictavo {

SkinSession& SkinSession::Instance() {
  static SkinSession session;
  return session;
}

bool SkinSession::Attach(const void* data, int size) {
  if (!data || size <= 0) return false;
  if (!ParseSkinData(std::span(static_cast<const unsigned char*>(data), static_cast<std::size_t>(size)))) {
    return false;
  }
  return hooks_.InstallForCurrentThread(&SkinSession::WindowProcedureHook);
}

bool SkinSession::SetMenuAlpha(int alpha) {
  if (alpha < 0 || alpha > 255) return false;
  menuAlpha_.store(alpha);
  return true;
}

bool SkinSession::Detach(HWND window) {
  if (!IsWindow(window)) return false;
  detached_.Add(window);
  return true;
}

void SkinSession::Shutdown() { hooks_.RemoveAll(); }

LRESULT CALLBACK SkinSession::WindowProcedureHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    switch (sent->message) {
      case WM_WINDOWPOSCHANGING: {
        // Menus are shown with SetWindowPos(SWP_SHOWWINDOW), which sends no WM_SHOWWINDOW.
        // Acting at the first showing rather than at creation lets a window be
        // detached after it was created and before it appears.
        const auto* position = reinterpret_cast<const WINDOWPOS*>(sent->lParam);
        if (position && (position->flags & SWP_SHOWWINDOW)) Instance().OnWindowShowing(sent->hwnd);
        break;
      }
      case WM_SHOWWINDOW:
        if (sent->wParam) Instance().OnWindowShowing(sent->hwnd);
        break;
      case WM_NCDESTROY:
        Instance().OnWindowDestroyed(sent->hwnd);
        break;
      default:
        break;
    }
  }
  // The hook handle argument is ignored by the system; per-thread hooks make it
  // awkward to find from here.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void SkinSession::OnWindowShowing(HWND window) {
  const int alpha = menuAlpha_.load();
  if (alpha >= 255) return;
  if (!IsPopupMenuWindow(window) || detached_.Contains(window)) return;
  MakeWindowTranslucent(window, static_cast<BYTE>(alpha));
}

void SkinSession::OnWindowDestroyed(HWND window) { detached_.Remove(window); }

}  // namespace pictavo
