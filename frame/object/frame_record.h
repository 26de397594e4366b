#pragma once
// Per-window state of a frame: its items and the mouse bookkeeping.
#include <windows.h>

#include <optional>
#include <string_view>
#include <vector>

#include "frame/object/frame_item.h"

namespace pictavo {

struct FrameRecord {
  HWND hwnd = nullptr;
  int hotItem = -1;      // 1-based, -1 none
  int pressedItem = -1;  // 1-based, -1 none
  int nextTabX = 5;
  int pageCount = 0;
  int statusItem = 0;  // 1-based, 0 without a status strip
  std::vector<FrameItem> items;
  // Where the window was before the frame maximised it; empty while it is not.
  std::optional<RECT> restoreBounds;

  int itemCount() const { return static_cast<int>(items.size()); }
  // 1-based; null outside 1..itemCount.
  FrameItem* Item(int index) {
    return index >= 1 && index <= itemCount() ? &items[static_cast<size_t>(index - 1)] : nullptr;
  }
  // Appends an item (visible, with a copy of the text) and returns its 1-based index.
  int AddItem(ItemKind kind, int button, int x, int y, int width, int height, std::string_view text,
              HICON icon = nullptr);
};

}  // namespace pictavo
