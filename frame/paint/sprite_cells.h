#pragma once
// Drawing cells of the built-in frame picture.
#include <windows.h>

#include "base/gdiplus_handles.h"

namespace pictavo {

// Graphics on a frame buffer. Sprite cells are stretched only along directions in which
// they are uniform, so nearest-neighbour sampling keeps their pixels exact and never
// blends in the neighbouring cells of the sheet.
GraphicsPtr FrameGraphics(HDC dc);

void DrawSpriteCell(Gdiplus::GpGraphics* graphics, int srcX, int srcY, int srcWidth, int srcHeight, int x, int y,
                    int width, int height);

// Column of a caption button in the sprite rows 145/165/185.
int CaptionButtonColumn(int button);

}  // namespace pictavo
