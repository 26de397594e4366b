/*
 * Walks a window tree depth first and subclasses what it finds. A push button gets its own
 * procedure before the walk descends into it; the container procedure offered at the end of that
 * descent is then refused, because a window is subclassed at most once.
 */
#include "frame/skinning/skin_window_tree.h"

#include <cwchar>

#include "frame/resources/window_helpers.h"
#include "frame/skinning/button_proc.h"
#include "frame/skinning/container_proc.h"
#include "frame/skinning/skin_properties.h"
#include "frame/skinning/subclassing.h"

namespace pictavo {

namespace {

bool IsPushButtonForSkinning(LONG_PTR style) {
  // The low bits hold the button type as a number, not as separate flags, so it is compared whole.
  const LONG_PTR type = style & 31;
  if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) return true;
  const bool checkOrRadio = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
                            type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  return checkOrRadio && (style & BS_PUSHLIKE) != 0;
}

void SkinButton(HWND button) {
  // Read before the switch to owner drawing, because an owner-drawn button answers BM_GETCHECK
  // with 0.
  WriteProperty(button, skin_prop::kCheck, SendMessageW(button, BM_GETCHECK, 0, 0) != 0 ? 1 : 0);
  ModifyStyle(button, 0x0F, BS_OWNERDRAW);
  WriteProperty(button, skin_prop::kWindowType, skin_prop::kSkinnedPushButton);
  Subclass(button, ButtonProc);
}

}  // namespace

void SkinWindowTree(HWND root) {
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t className[256] = {};
    GetClassNameW(child, className, 255);
    if (std::wcscmp(className, L"Button") == 0 && IsPushButtonForSkinning(GetWindowLongPtrW(child, GWL_STYLE))) {
      SkinButton(child);
    }
    SkinWindowTree(child);
  }
  Subclass(root, ContainerProc);
}

}  // namespace pictavo
