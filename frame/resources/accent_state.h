#pragma once
// The accent colour that fills the frame behind its background picture.
#include <windows.h>

#include "base/gdiplus_handles.h"

namespace pictavo {

struct AccentState {
  SolidBrushPtr accentBrush;  // fills the whole frame before anything else is drawn
  COLORREF accentColor = 0;   // average colour of the picture, for the fades
  int pictureWidth = 0;
  int pictureHeight = 0;
};

AccentState& TheAccentState();

// Average colour of an image: the image drawn into a single pixel with default interpolation.
COLORREF AverageColor(Gdiplus::GpImage* image);

// Accent state taken from the loaded background picture (no repaint).
void TakeAccentFromPicture();

// Drops the background picture and makes the accent brush one plain colour (no repaint);
// accentColor and the picture size keep their values.
void ResetAccentToColor(COLORREF colour);

}  // namespace pictavo
