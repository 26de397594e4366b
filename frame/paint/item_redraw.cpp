/*
 * Repaints items after a change without rebuilding the whole frame. Both functions take the same
 * path: background is copied from the back buffer to the cache, items are drawn over it there, and
 * the finished area is copied to the window in one step.
 */
#include "frame/paint/item_redraw.h"

#include "frame/object/frame_properties.h"
#include "frame/object/frame_table.h"
#include "frame/paint/back_buffers.h"
#include "frame/paint/item_drawing.h"
#include "frame/paint/sprite_cells.h"
#include "base/gdi_handles.h"

namespace pictavo {

namespace {

constexpr int kTabStripTop = 27;
constexpr int kTabStripHeight = 52;
constexpr int kTabPitch = 62;

}  // namespace

void RedrawItem(HWND window, int itemIndex) {
  FrameRecord* record = LookupRecord(window);
  FrameItem* item = record ? record->Item(itemIndex) : nullptr;
  if (!item || !item->visible) return;
  HDC cache = CacheDc(window);
  HDC back = BackDc(window);
  if (!cache || !back) return;
  // Without this restore the translucent text halo would be blended over its own old pixels and
  // darken with every redraw.
  BitBlt(cache, item->x, item->y, item->width, item->height, back, item->x, item->y, SRCCOPY);
  if (GraphicsPtr graphics = FrameGraphics(cache)) DrawItem(*item, cache, graphics.get());
  WindowDc screen(window);
  if (screen) BitBlt(screen.get(), item->x, item->y, item->width, item->height, cache, item->x, item->y, SRCCOPY);
}

void RelayoutTabs(HWND window) {
  FrameRecord* record = LookupRecord(window);
  if (!record) return;
  HDC cache = CacheDc(window);
  HDC back = BackDc(window);
  const int builtWidth = frame_prop::ReadInt(window, frame_prop::kBuiltWidth);
  if (cache && back) BitBlt(cache, 0, kTabStripTop, builtWidth, kTabStripHeight, back, 0, kTabStripTop, SRCCOPY);
  GraphicsPtr graphics = cache ? FrameGraphics(cache) : nullptr;
  record->nextTabX = 5;
  // Hidden tabs take no slot: three visible tabs land at x 5, 67 and 129, and nextTabX is left at
  // 191. Positions are updated even when there are no buffers to draw in.
  for (FrameItem& item : record->items) {
    if (item.kind != kPageTab || !item.visible) continue;
    item.x = record->nextTabX;
    record->nextTabX += kTabPitch;
    item.UpdateRect();
    if (graphics) DrawItem(item, cache, graphics.get());
  }
  // The graphics has to end before GDI copies the cache, or drawing still queued in GDI+ could be
  // missing from the screen.
  graphics.reset();
  if (!cache) return;
  WindowDc screen(window);
  if (screen) BitBlt(screen.get(), 0, kTabStripTop, builtWidth, kTabStripHeight, cache, 0, kTabStripTop, SRCCOPY);
}

}  // namespace pictavo
