/*
 * Builds a visible item from its arguments and appends it to the record, where its 1-based
 * position serves as its handle.
 */
#include "frame/object/frame_record.h"

namespace pictavo {

int FrameRecord::AddItem(ItemKind kind, int button, int x, int y, int width, int height, std::string_view text,
                         HICON icon) {
  FrameItem item;
  item.kind = kind;
  item.button = button;
  item.x = x;
  item.y = y;
  item.width = width;
  item.height = height;
  item.text.assign(text);
  item.icon = icon;
  item.visible = 1;
  // Counted before the push: 1 for the first.
  item.index = itemCount() + 1;
  item.UpdateRect();
  items.push_back(std::move(item));
  return itemCount();
}

}  // namespace pictavo
