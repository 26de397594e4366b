/*
 * Creates the page window and one preview box in it, which shows the given picture from its top
 * left corner. If the window cannot be created, the box handle stays null.
 */
#include "app/pages/about_page.h"

#include "app/pages/preview_box.h"

namespace pictavo {

void AboutPage::DescribeClass(WNDCLASSW& wc) { wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1); }

AboutPage::AboutPage(const Bytes& picture) {
  RegisterPreviewBoxClass();
  RECT bounds{0, 0, 646, 366};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
  // Grows the 646 by 366 client area by caption and borders; the box then leaves 8 pixels at the
  // left and top, 6 at the right and bottom.
  AdjustWindowRectEx(&bounds, style, FALSE, 0);
  if (!Create(0, L"关于作者", style, CW_USEDEFAULT, CW_USEDEFAULT, bounds.right - bounds.left,
              bounds.bottom - bounds.top)) {
    return;
  }
  pictureBox_ = CreateWindowExW(0, kPreviewBoxClass, L"", WS_CHILD | WS_VISIBLE, 8, 8, 632, 352, window_, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  SetPreviewPicture(pictureBox_, picture, PicturePlacement::kTopLeft);
}

}  // namespace pictavo
