#pragma once
// One drawn, clickable thing of a frame: a caption button, a page tab or the status text.
#include <windows.h>

#include <cstdint>
#include <string>

#include "base/gdi_handles.h"

namespace pictavo {

enum ItemKind : int32_t { kStatusText = 0, kCaptionButton = 1, kPageTab = 2 };

enum CaptionButtonCode : int32_t {
  kCloseButton = 1,
  kRestoreButton = 2,
  kMaximizeButton = 3,
  kMinimizeButton = 4,
  kMainMenuButton = 5,
  kSpareButton = 6,
  kHelpButton = 7,
};

// Page-click and button handlers: three 32-bit integers in, an integer out; always called
// with zeros and the result ignored.
using FrameEventHandler = int32_t (*)(int32_t, int32_t, int32_t);

struct FrameItem {
  int32_t x = 0, y = 0, width = 0, height = 0;
  ItemKind kind = kStatusText;
  int32_t button = 0;
  int32_t index = 0;  // own 1-based position when added
  std::string text;   // GBK
  HICON icon = nullptr;
  IconHandle ownedIcon;  // set when the frame made `icon` from icon-file bytes
  RECT rect{};
  int32_t hover = 0, pressed = 0, selected = 0, visible = 0;
  HWND childWindow = nullptr;
  FrameEventHandler clickHandler = nullptr;

  void UpdateRect() { rect = RECT{x, y, x + width, y + height}; }
};

}  // namespace pictavo
