#pragma once
// The eighth page: a picture about the authors, nothing else.

#include <windows.h>

#include "base/bytes.h"

namespace pictavo {

class AboutPage {
 public:
  explicit AboutPage(const Bytes& picture);
  ~AboutPage();
  AboutPage(const AboutPage&) = delete;
  AboutPage& operator=(const AboutPage&) = delete;

  HWND Window() const { return window_; }
  HWND PictureBox() const { return pictureBox_; }

 private:
  HWND window_ = nullptr;
  HWND pictureBox_ = nullptr;
};

}  // namespace pictavo
