#include "frame/paint/item_drawing.h"

#include "frame/paint/halo_text.h"
#include "frame/paint/sprite_cells.h"
#include "frame/resources/drawing_resources.h"

namespace pictavo {

namespace {

constexpr int kButtonRowNormal = 145;
constexpr int kButtonRowHover = 165;
constexpr int kButtonRowPressed = 185;
constexpr int kButtonCellHeight = 19;
constexpr int kTabHoverColumn = 60;
constexpr int kTabSelectedColumn = 120;
constexpr int kTabCellY = 90;

void DrawCaptionButton(const FrameItem& item, Gdiplus::GpGraphics* graphics) {
  // Pressed wins over hover: an item with both flags set takes row 185, not 165.
  const int row = item.pressed ? kButtonRowPressed : item.hover ? kButtonRowHover : kButtonRowNormal;
  // The close button's cell is 40 wide, the others 27; either is stretched to the item's size.
  const int sourceWidth = item.button == kCloseButton ? 40 : 27;
  DrawSpriteCell(graphics, CaptionButtonColumn(item.button), row, sourceWidth, kButtonCellHeight, item.x, item.y,
                 item.width, item.height);
}

void DrawPageTab(const FrameItem& item, HDC dc, Gdiplus::GpGraphics* graphics) {
  const DrawingResources& res = TheDrawingResources();
  // A tab that is neither pressed, selected nor hovered keeps -1 and gets no cell, so the
  // background shows through.
  const int column = (item.pressed || item.selected) ? kTabSelectedColumn : item.hover ? kTabHoverColumn : -1;
  if (column >= 0) {
    DrawSpriteCell(graphics, column, kTabCellY, item.width, item.height, item.x, item.y, item.width, item.height);
  }
  if (item.icon) {
    // GDI draws behind GDI+'s back on the same DC: flush what GDI+ has queued first.
    gp::GdipFlush(graphics, Gdiplus::FlushIntentionSync);
    // Centred across the tab: an item 60 wide puts the 32-pixel icon 14 pixels in.
    DrawIconEx(dc, item.x + (item.width - 32) / 2, item.y + 2, item.icon, 32, 32, 0, nullptr, DI_NORMAL);
  }
  if (!item.text.empty()) {
    DrawHaloText(graphics, std::string_view(item.text), res.textFont.get(), static_cast<float>(item.x),
                 static_cast<float>(item.y + item.height - 16), static_cast<float>(item.width), 16.0f,
                 res.centerFormat.get());
  }
}

void DrawStatusText(const FrameItem& item, Gdiplus::GpGraphics* graphics) {
  if (item.text.empty()) return;
  const DrawingResources& res = TheDrawingResources();
  DrawHaloText(graphics, std::string_view(item.text), res.textFont.get(), static_cast<float>(item.x),
               static_cast<float>(item.y), static_cast<float>(item.width), static_cast<float>(item.height),
               res.leftFormat.get());
}

}  // namespace

void DrawItem(const FrameItem& item, HDC dc, Gdiplus::GpGraphics* graphics) {
  switch (item.kind) {
    case kCaptionButton:
      DrawCaptionButton(item, graphics);
      break;
    case kPageTab:
      DrawPageTab(item, dc, graphics);
      break;
    case kStatusText:
      DrawStatusText(item, graphics);
      break;
  }
}

}  // namespace pictavo
