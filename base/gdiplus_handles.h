#pragma once
// Owning pointers for the GDI+ flat-API objects the frame creates.
#include <windows.h>
// WIN32_LEAN_AND_MEAN leaves out the COM declarations that gdiplus.h needs.
#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <memory>

namespace pictavo {

namespace gp = Gdiplus::DllExports;
using GpStatus = Gdiplus::GpStatus;

struct GdipImageDeleter {
  void operator()(Gdiplus::GpImage* image) const { gp::GdipDisposeImage(image); }
};
struct GdipGraphicsDeleter {
  void operator()(Gdiplus::GpGraphics* graphics) const { gp::GdipDeleteGraphics(graphics); }
};
struct GdipBrushDeleter {
  void operator()(Gdiplus::GpBrush* brush) const { gp::GdipDeleteBrush(brush); }
};
// Solid brushes made by MakeSolidBrush and not yet freed: a replaced brush must go.
inline std::atomic<long> g_liveSolidBrushes{0};
struct GdipSolidFillDeleter {
  void operator()(Gdiplus::GpSolidFill* brush) const {
    --g_liveSolidBrushes;
    gp::GdipDeleteBrush(brush);
  }
};
struct GdipPenDeleter {
  void operator()(Gdiplus::GpPen* pen) const { gp::GdipDeletePen(pen); }
};
struct GdipFontDeleter {
  void operator()(Gdiplus::GpFont* font) const { gp::GdipDeleteFont(font); }
};
struct GdipFontFamilyDeleter {
  void operator()(Gdiplus::GpFontFamily* family) const { gp::GdipDeleteFontFamily(family); }
};
struct GdipStringFormatDeleter {
  void operator()(Gdiplus::GpStringFormat* format) const { gp::GdipDeleteStringFormat(format); }
};

using ImagePtr = std::unique_ptr<Gdiplus::GpImage, GdipImageDeleter>;
using GraphicsPtr = std::unique_ptr<Gdiplus::GpGraphics, GdipGraphicsDeleter>;
using SolidBrushPtr = std::unique_ptr<Gdiplus::GpSolidFill, GdipSolidFillDeleter>;
using LineBrushPtr = std::unique_ptr<Gdiplus::GpLineGradient, GdipBrushDeleter>;
using PenPtr = std::unique_ptr<Gdiplus::GpPen, GdipPenDeleter>;
using FontPtr = std::unique_ptr<Gdiplus::GpFont, GdipFontDeleter>;
using FontFamilyPtr = std::unique_ptr<Gdiplus::GpFontFamily, GdipFontFamilyDeleter>;
using StringFormatPtr = std::unique_ptr<Gdiplus::GpStringFormat, GdipStringFormatDeleter>;

// GDI+ graphics on a DC; null when GDI+ refuses.
inline GraphicsPtr GraphicsOnDc(HDC dc) {
  Gdiplus::GpGraphics* graphics = nullptr;
  if (gp::GdipCreateFromHDC(dc, &graphics) != Gdiplus::Ok) return nullptr;
  return GraphicsPtr(graphics);
}

}  // namespace pictavo
