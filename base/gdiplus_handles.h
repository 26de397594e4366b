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

// Frees a GDI+ object through the flat-API function that ends its kind.
template <auto Free>
struct GdipFree {
  template <typename Object>
  void operator()(Object* object) const {
    Free(object);
  }
};

// Solid brushes made by MakeSolidBrush and not yet freed: a replaced brush must go.
inline std::atomic<long> g_liveSolidBrushes{0};
struct GdipSolidFillDeleter {
  void operator()(Gdiplus::GpSolidFill* brush) const {
    --g_liveSolidBrushes;
    gp::GdipDeleteBrush(brush);
  }
};

using ImagePtr = std::unique_ptr<Gdiplus::GpImage, GdipFree<gp::GdipDisposeImage>>;
using GraphicsPtr = std::unique_ptr<Gdiplus::GpGraphics, GdipFree<gp::GdipDeleteGraphics>>;
using SolidBrushPtr = std::unique_ptr<Gdiplus::GpSolidFill, GdipSolidFillDeleter>;
using LineBrushPtr = std::unique_ptr<Gdiplus::GpLineGradient, GdipFree<gp::GdipDeleteBrush>>;
using PenPtr = std::unique_ptr<Gdiplus::GpPen, GdipFree<gp::GdipDeletePen>>;
using FontPtr = std::unique_ptr<Gdiplus::GpFont, GdipFree<gp::GdipDeleteFont>>;
using FontFamilyPtr = std::unique_ptr<Gdiplus::GpFontFamily, GdipFree<gp::GdipDeleteFontFamily>>;
using StringFormatPtr = std::unique_ptr<Gdiplus::GpStringFormat, GdipFree<gp::GdipDeleteStringFormat>>;

// GDI+ graphics on a DC; null when GDI+ refuses.
inline GraphicsPtr GraphicsOnDc(HDC dc) {
  Gdiplus::GpGraphics* graphics = nullptr;
  if (gp::GdipCreateFromHDC(dc, &graphics) != Gdiplus::Ok) return nullptr;
  return GraphicsPtr(graphics);
}

}  // namespace pictavo
