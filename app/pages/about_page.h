#pragma once
// The eighth page: a picture about the authors, nothing else.

#include <windows.h>

#include "base/base_window.h"
#include "base/bytes.h"

namespace pictavo {

class AboutPage : public BaseWindow<AboutPage> {
 public:
  explicit AboutPage(const Bytes& picture);

  HWND PictureBox() const { return pictureBox_; }

 private:
  friend BaseWindow;
  static constexpr const wchar_t* kClassName = L"PictavoAboutPage";
  static void DescribeClass(WNDCLASSW& wc);

  HWND pictureBox_ = nullptr;
};

}  // namespace pictavo
