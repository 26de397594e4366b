#include "frame/skinning/button_proc.h"

#include "frame/resources/window_helpers.h"
#include "frame/skinning/skin_properties.h"
#include "frame/skinning/subclassing.h"

namespace pictavo {

namespace {

constexpr DWORD kHoverMilliseconds = 5;

void ArmTracking(HWND button) {
  if (ReadProperty(button, skin_prop::kTrackMouseEvent) != 0) return;
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, button, kHoverMilliseconds};
  TrackMouseEvent(&track);
  WriteProperty(button, skin_prop::kTrackMouseEvent, 1);
}

}  // namespace

void SetDrawState(HWND button, int state) {
  if (ReadProperty(button, skin_prop::kDrawState) == state) return;
  WriteProperty(button, skin_prop::kDrawState, state);
  InvalidateRect(button, nullptr, FALSE);
}

LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      ArmTracking(button);
      break;
    case WM_MOUSEHOVER:
      // A hover that ends only after a quick press must not take the pressed face away
      // (the key state it carries cannot be trusted for that everywhere).
      if (ReadProperty(button, skin_prop::kDrawState) != skin_prop::kPressed) SetDrawState(button, skin_prop::kHot);
      break;
    case WM_MOUSELEAVE:
      SetDrawState(button, skin_prop::kNormal);
      WriteProperty(button, skin_prop::kTrackMouseEvent, 0);
      break;
    case WM_LBUTTONDOWN:
      SetDrawState(button, skin_prop::kPressed);
      break;
    case WM_LBUTTONDBLCLK:
      // An owner-drawn button reports the second press of a double-click as BN_DBLCLK,
      // which parents do not expect: it goes on as a press of its own, so that every
      // press shows its face and ends in a click.
      SetDrawState(button, skin_prop::kPressed);
      return CallOldProc(button, WM_LBUTTONDOWN, wParam, lParam);
    case WM_LBUTTONUP:
      // Goes through this procedure again, so the flipped state lands in "Comet_bCheck".
      SendMessageW(button, BM_SETCHECK, ReadProperty(button, skin_prop::kCheck) == 0 ? 1 : 0, 0);
      SetDrawState(button, skin_prop::kHot);
      break;
    case BM_SETCHECK:
      WriteProperty(button, skin_prop::kCheck, static_cast<LONG_PTR>(wParam));
      break;
    case BM_GETCHECK:
      return ReadProperty(button, skin_prop::kCheck);
    default:
      break;
  }
  return CallOldProc(button, message, wParam, lParam);
}

}  // namespace pictavo
