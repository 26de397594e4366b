/*
 * Turns raw GDI+ creation calls into owning pointers. MakeFont walks the candidate families in
 * order and takes the first that GDI+ accepts.
 */
#include "frame/resources/gdiplus_factories.h"

#include "frame/resources/font_families.h"
#include "base/gbk_wide.h"

namespace pictavo {

SolidBrushPtr MakeSolidBrush(uint32_t argb) {
  Gdiplus::GpSolidFill* brush = nullptr;
  if (gp::GdipCreateSolidFill(argb, &brush) != Gdiplus::Ok) return nullptr;
  // Counted only once creation has succeeded, so a refused brush leaves the count unchanged.
  ++g_liveSolidBrushes;
  return SolidBrushPtr(brush);
}

FontPtr MakeFont(std::string_view gbkFamily, float size, int style, int unit) {
  Gdiplus::GpFontFamily* rawFamily = nullptr;
  for (const std::wstring& name : FontFamilyCandidates(GbkToWide(gbkFamily))) {
    if (gp::GdipCreateFontFamilyFromName(name.c_str(), nullptr, &rawFamily) == Gdiplus::Ok && rawFamily) break;
    // A failed try must leave null here, since the test after the loop goes by it.
    rawFamily = nullptr;
  }
  // Nothing installed answered: the generic family is all that is left.
  if (!rawFamily && gp::GdipGetGenericFontFamilySansSerif(&rawFamily) != Gdiplus::Ok) return nullptr;
  FontFamilyPtr family(rawFamily);
  Gdiplus::GpFont* font = nullptr;
  if (gp::GdipCreateFont(family.get(), size, style, static_cast<Gdiplus::Unit>(unit), &font) != Gdiplus::Ok) {
    return nullptr;
  }
  return FontPtr(font);
}

}  // namespace pictavo
