#pragma once
// The frame's module-wide drawing resources, made once at start by InitDrawingResources
// and afterwards replaced only by the face-colour and accent setters.
#include <windows.h>

#include "base/gdi_handles.h"
#include "base/gdiplus_handles.h"
#include "frame/resources/picture_loaders.h"

namespace pictavo {

struct DrawingResources {
  ULONG_PTR gdiplusToken = 0;
  HICON defaultIcon = nullptr;  // the program's icon, for windows without a small icon
  IconHandle ownedDefaultIcon;  // set only when defaultIcon came from the shell
  DecodedImage frameSprite;     // the built-in frame picture
  SolidBrushPtr shadowBrush;    // halo around drawn text
  SolidBrushPtr textBrush;
  PenPtr borderPen;
  FontPtr titleFont;
  FontPtr textFont;
  StringFormatPtr centerFormat;
  StringFormatPtr leftFormat;
  IconHandle defaultPageIcon;  // a page whose own icon bytes give no icon
  SolidBrushPtr faceFill;      // page panel
};

// Plain GDI objects shared by the painters of skinned controls.
struct SharedGdi {
  BitmapHandle controlStrip;     // declared first: released after stripDC
  MemoryDc stripDC;              // keeps controlStrip selected for the whole run
  HFONT fallbackFont = nullptr;  // stock object, never deleted
  BrushHandle faceBrush;
  COLORREF faceColor = 0;
};

DrawingResources& TheDrawingResources();
SharedGdi& TheSharedGdi();

// Runs once per process; later calls do nothing.
void InitDrawingResources();

// Replaces faceColor, faceBrush and faceFill together; false when the colour is unchanged.
bool ReplaceFaceColor(COLORREF colour);

}  // namespace pictavo
