/*
 * Hands out one shared font handle that callers must not delete; if creation failed, calls return
 * the system's stock GUI font instead.
 */
#include "app/pages/page_font.h"

#include "base/gdi_handles.h"

namespace pictavo {

HFONT PageFont() {
  static const FontHandle font(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                           DEFAULT_PITCH | FF_DONTCARE, L"宋体"));
  return font ? font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace pictavo
