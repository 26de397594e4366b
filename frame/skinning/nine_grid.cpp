/*
 * Paints a rectangle from the control picture in nine pieces, so that a small face can fill a
 * larger area without distorting its corners. The border widths come from the gap between the
 * source and inner rectangles, and the pixels from the strip DC in TheSharedGdi; without that DC
 * nothing is drawn.
 */
#include "frame/skinning/nine_grid.h"

#include "frame/resources/drawing_resources.h"

namespace pictavo {

void DrawNineGrid(HDC dc, const RECT& d, const RECT& s, const RECT& i) {
  HDC strip = TheSharedGdi().stripDC.get();
  if (!strip) return;
  const int left = i.left - s.left;
  const int top = i.top - s.top;
  const int right = s.right - i.right;
  const int bottom = s.bottom - i.bottom;
  const int width = d.right - d.left;
  const int height = d.bottom - d.top;
  const int innerWidth = i.right - i.left;
  const int innerHeight = i.bottom - i.top;
  const int middleY = d.top + top;
  const int middleHeight = height - top - bottom;
  const int bottomY = d.bottom - bottom;
  const int centreX = d.left + left;
  // For source 0..40 with inner 5..35 and a destination 100 wide, both borders are 5, so the
  // 30-pixel centre is stretched to 90.
  const int centreWidth = width - left - right;
  const int rightX = d.right - right;

  BitBlt(dc, d.left, d.top, left, top, strip, s.left, s.top, SRCCOPY);
  StretchBlt(dc, centreX, d.top, centreWidth, top, strip, i.left, s.top, innerWidth, top, SRCCOPY);
  BitBlt(dc, rightX, d.top, right, top, strip, i.right, s.top, SRCCOPY);
  StretchBlt(dc, d.left, middleY, left, middleHeight, strip, s.left, i.top, left, innerHeight, SRCCOPY);
  StretchBlt(dc, centreX, middleY, centreWidth, middleHeight, strip, i.left, i.top, innerWidth, innerHeight, SRCCOPY);
  StretchBlt(dc, rightX, middleY, right, middleHeight, strip, i.right, i.top, right, innerHeight, SRCCOPY);
  BitBlt(dc, d.left, bottomY, left, bottom, strip, s.left, i.bottom, SRCCOPY);
  StretchBlt(dc, centreX, bottomY, centreWidth, bottom, strip, i.left, i.bottom, innerWidth, bottom, SRCCOPY);
  BitBlt(dc, rightX, bottomY, right, bottom, strip, i.right, i.bottom, SRCCOPY);
}

}  // namespace pictavo
