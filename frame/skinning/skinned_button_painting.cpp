/*
 * Paints a button off screen and copies the finished picture out in one step, so the background
 * fill never shows as flicker. The enabled state and the draw-state property choose the face,
 * DrawNineGrid stretches it to the button's size, and the caption goes on top.
 */
#include "frame/skinning/skinned_button_painting.h"

#include <string>

#include "frame/resources/drawing_resources.h"
#include "base/gdi_handles.h"
#include "frame/resources/window_helpers.h"
#include "frame/skinning/nine_grid.h"
#include "frame/skinning/skin_properties.h"

namespace pictavo {

namespace {

constexpr int kFaceWidth = 40;
constexpr int kFaceHeight = 23;
constexpr int kFaceBorder = 5;

std::wstring ButtonText(HWND button) {
  const int length = GetWindowTextLengthW(button);
  if (length <= 0) return {};
  // GetWindowTextW also writes a terminating null, hence the extra character; the resize then
  // trims to the count really copied, which can be less than the length reported.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(button, text.data(), length + 1)));
  return text;
}

// Faces lie side by side: normal, hot, pressed, disabled. Disabled wins over the mouse.
int FaceOffset(HWND button) {
  if (!IsWindowEnabled(button)) return 3;
  switch (ReadProperty(button, skin_prop::kDrawState)) {
    case skin_prop::kPressed:
      return 2;
    case skin_prop::kHot:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void PaintSkinnedButton(HWND button, HDC dc) {
  const SharedGdi& shared = TheSharedGdi();
  const WindowSize size = GetWindowSize(button);
  if (size.width <= 0 || size.height <= 0) return;
  const RECT bounds = MakeRect(0, 0, size.width, size.height);
  MemoryDc memory(CreateCompatibleDC(shared.stripDC.get()));
  // Made compatible with the strip DC, not the new memory DC: that one still holds its initial
  // monochrome bitmap and would yield a monochrome result.
  BitmapHandle bitmap(CreateCompatibleBitmap(shared.stripDC.get(), size.width, size.height));
  if (!memory || !bitmap) return;
  SelectedObject selectedBitmap(memory.get(), bitmap.get());
  const std::wstring text = ButtonText(button);
  SetBkMode(memory.get(), TRANSPARENT);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
  // A control answers WM_GETFONT with null when it uses the system font.
  SelectedObject selectedFont(memory.get(), font ? font : shared.fallbackFont);

  // A hot button has offset 1, so its face spans x 40..80 and its stretchable inner part 45..75.
  const int x = FaceOffset(button) * kFaceWidth;
  const int y = 0;
  FillRect(memory.get(), &bounds, shared.faceBrush.get());
  DrawNineGrid(memory.get(), bounds, MakeRect(x, y, x + kFaceWidth, y + kFaceHeight),
               MakeRect(x + kFaceBorder, y + kFaceBorder, x + kFaceWidth - kFaceBorder, y + kFaceHeight - kFaceBorder));
  if (!text.empty()) {
    RECT textRect = bounds;
    DrawTextW(memory.get(), text.c_str(), -1, &textRect, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
  }
  if (dc) {
    BitBlt(dc, 0, 0, size.width, size.height, memory.get(), 0, 0, SRCCOPY);
  } else {
    WindowDc own(button);
    if (own) BitBlt(own.get(), 0, 0, size.width, size.height, memory.get(), 0, 0, SRCCOPY);
  }
}

}  // namespace pictavo
