/*
 * Draws cells of the shared frame picture through GDI+. FrameGraphics prepares the surface,
 * CaptionButtonColumn gives a source column, and DrawSpriteCell stretches the chosen cell, doing
 * nothing until TheDrawingResources holds a sprite.
 */
#include "frame/paint/sprite_cells.h"

#include "frame/object/frame_item.h"
#include "frame/resources/drawing_resources.h"

namespace pictavo {

GraphicsPtr FrameGraphics(HDC dc) {
  GraphicsPtr graphics = GraphicsOnDc(dc);
  if (graphics) {
    gp::GdipSetInterpolationMode(graphics.get(), Gdiplus::InterpolationModeNearestNeighbor);
    // Half-pixel offset makes nearest-neighbour sampling work from pixel centres; without it a
    // stretched cell shifts by half a source pixel.
    gp::GdipSetPixelOffsetMode(graphics.get(), Gdiplus::PixelOffsetModeHalf);
  }
  return graphics;
}

void DrawSpriteCell(Gdiplus::GpGraphics* graphics, int srcX, int srcY, int srcWidth, int srcHeight, int x, int y,
                    int width, int height) {
  Gdiplus::GpImage* sprite = TheDrawingResources().frameSprite.image.get();
  if (!graphics || !sprite || width <= 0 || height <= 0) return;
  gp::GdipDrawImageRectRectI(graphics, sprite, x, y, width, height, srcX, srcY, srcWidth, srcHeight, Gdiplus::UnitPixel,
                             nullptr, nullptr, nullptr);
}

int CaptionButtonColumn(int button) {
  switch (button) {
    case kHelpButton:
      return 0;
    case kSpareButton:
      return 27;
    case kMainMenuButton:
      return 54;
    case kMinimizeButton:
      return 81;
    case kMaximizeButton:
      return 108;
    case kRestoreButton:
      return 135;
    case kCloseButton:
      return 162;
    // Columns are 27 pixels apart; an unknown id gets column 0, the same as the help button.
    default:
      return 0;
  }
}

}  // namespace pictavo
