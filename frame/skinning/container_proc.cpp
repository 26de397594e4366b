/*
 * Gives container windows a flat face-colour background and draws the skinned buttons they own.
 * Windows sends WM_DRAWITEM to a button's parent, so the painting starts here and not in the
 * button's own procedure.
 */
#include "frame/skinning/container_proc.h"

#include "frame/resources/drawing_resources.h"
#include "frame/resources/window_helpers.h"
#include "frame/skinning/skin_properties.h"
#include "frame/skinning/skinned_button_painting.h"
#include "frame/skinning/subclassing.h"

namespace pictavo {

LRESULT OnDrawItem(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  // The window type property tells skinned buttons from those that were owner-drawn already, which
  // the saved procedure still has to paint.
  if (item && item->CtlType == ODT_BUTTON && ReadProperty(item->hwndItem, skin_prop::kWindowType) != 0) {
    PaintSkinnedButton(item->hwndItem, item->hDC);
    return 1;
  }
  return CallOldProc(window, message, wParam, lParam);
}

LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      const WindowSize size = GetWindowSize(window);
      const RECT whole = MakeRect(0, 0, size.width, size.height);
      FillRect(reinterpret_cast<HDC>(wParam), &whole, TheSharedGdi().faceBrush.get());
      // Nonzero tells the system that the background is done.
      return 1;
    }
    case WM_DRAWITEM:
      return OnDrawItem(window, message, wParam, lParam);
    default:
      return CallOldProc(window, message, wParam, lParam);
  }
}

}  // namespace pictavo
