#include "app/pages/page_font.h"

#include <memory>
#include <type_traits>

namespace pictavo {

HFONT PageFont() {
  struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };
  static const std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font(
      CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"宋体"));
  return font ? font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace pictavo
