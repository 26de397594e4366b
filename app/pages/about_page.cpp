#include "app/pages/about_page.h"

#include "app/pages/preview_box.h"

namespace pictavo {
namespace {

constexpr wchar_t kAboutClass[] = L"PictavoAboutPage";

void RegisterAboutClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kAboutClass;
    return RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

}  // namespace

AboutPage::AboutPage(const Bytes& picture) {
  RegisterAboutClass();
  RegisterPreviewBoxClass();
  RECT bounds{0, 0, 646, 366};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
  AdjustWindowRectEx(&bounds, style, FALSE, 0);
  window_ = CreateWindowExW(0, kAboutClass, L"关于作者", style, CW_USEDEFAULT, CW_USEDEFAULT,
                            bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (!window_) return;
  pictureBox_ = CreateWindowExW(0, kPreviewBoxClass, L"", WS_CHILD | WS_VISIBLE, 8, 8, 632, 352, window_, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  SetPreviewPicture(pictureBox_, picture, PicturePlacement::kTopLeft);
}

AboutPage::~AboutPage() {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

}  // namespace pictavo
