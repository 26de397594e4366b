/*
 * Makes the brushes, fonts, formats, icons and bitmaps that the frame paints with and hands them
 * out through two process-wide objects. InitDrawingResources has to run before any painting, since
 * it starts GDI+ and fills both objects. A resource that cannot be made stays null and the rest
 * are still set up. Later, ReplaceFaceColor swaps the GDI and GDI+ brushes of the face colour
 * together.
 */
#include "frame/resources/drawing_resources.h"

#include <shellapi.h>

#include "frame/resources/accent_state.h"
#include "frame/resources/gdiplus_factories.h"
#include "frame/resources/window_helpers.h"
#include "pictavo/embedded/kControlPicture.h"
#include "pictavo/embedded/kDefaultPageIcon.h"
#include "pictavo/embedded/kFramePicture.h"

namespace pictavo {

namespace {

constexpr char kSongTi[] = "\xCB\xCE\xCC\xE5";  // 宋体 in GBK
constexpr LANGID kChineseSimplified = 2052;
// A COLORREF keeps red in the low byte, so this is red 0x0E, green 0xB3, blue 0xD2.
constexpr COLORREF kStartAccent = 0x00D2B30E;

// Tries the module's own icons first and asks the shell last. Icons from LoadIconW are shared and
// must not be destroyed, so `owned` is set only for the shell's icon, which has to be freed.
HICON FindDefaultIcon(HINSTANCE module, IconHandle& owned) {
  if (HICON icon = LoadIconW(module, MAKEINTRESOURCEW(129))) return icon;
  if (HICON icon = LoadIconW(module, MAKEINTRESOURCEW(128))) return icon;
  if (HICON icon = LoadIconW(module, L"DEFAULT_ICON")) return icon;
  SHFILEINFOW info{};
  // With SHGFI_USEFILEATTRIBUTES the shell goes by the extension alone, so no file of this name
  // has to exist.
  if (SHGetFileInfoW(L".exe", FILE_ATTRIBUTE_NORMAL, &info, sizeof(info), SHGFI_ICON | SHGFI_USEFILEATTRIBUTES) &&
      info.hIcon) {
    owned.Reset(info.hIcon);
    return info.hIcon;
  }
  return nullptr;
}

StringFormatPtr MakeStringFormat(Gdiplus::StringAlignment align) {
  Gdiplus::GpStringFormat* format = nullptr;
  if (gp::GdipCreateStringFormat(0, kChineseSimplified, &format) != Gdiplus::Ok) return nullptr;
  gp::GdipSetStringFormatAlign(format, align);
  gp::GdipSetStringFormatLineAlign(format, Gdiplus::StringAlignmentCenter);
  return StringFormatPtr(format);
}

}  // namespace

DrawingResources& TheDrawingResources() {
  static DrawingResources resources;
  return resources;
}

SharedGdi& TheSharedGdi() {
  static SharedGdi shared;
  return shared;
}

void InitDrawingResources() {
  static bool done = false;
  if (done) return;
  // Set before the work starts, so a resource that could not be made is not tried again by a later
  // call.
  done = true;
  DrawingResources& res = TheDrawingResources();
  SharedGdi& shared = TheSharedGdi();

  Gdiplus::GdiplusStartupInput input;
  // Must come before the calls below that make GDI+ objects, which fail until GDI+ is started.
  Gdiplus::GdiplusStartup(&res.gdiplusToken, &input, nullptr);

  res.defaultIcon = FindDefaultIcon(GetModuleHandleW(nullptr), res.ownedDefaultIcon);
  res.frameSprite = ImageFromBytes(ViewOf(embedded::kFramePicture, embedded::kFramePictureSize));
  // Black at alpha 90 of 255, so the picture still shows through the halo.
  res.shadowBrush = MakeSolidBrush(MakeArgb(0, 90));
  res.textBrush = MakeSolidBrush(MakeArgb(0xFFFFFF, 255));
  Gdiplus::GpPen* pen = nullptr;
  if (gp::GdipCreatePen1(MakeArgb(0, 150), 1.0f, Gdiplus::UnitWorld, &pen) == Gdiplus::Ok) res.borderPen.reset(pen);
  res.titleFont = MakeFont(kSongTi, 12.0f, 1, 2);
  res.textFont = MakeFont(kSongTi, 12.0f, 0, 2);
  res.centerFormat = MakeStringFormat(Gdiplus::StringAlignmentCenter);
  res.leftFormat = MakeStringFormat(Gdiplus::StringAlignmentNear);
  res.defaultPageIcon = IconFromBytes(ViewOf(embedded::kDefaultPageIcon, embedded::kDefaultPageIconSize), 0);
  // No frame window exists yet, so the repaint that normally follows has nothing to do.
  ResetAccentToColor(kStartAccent);

  {
    HDC screen = GetDC(nullptr);
    shared.stripDC.Reset(CreateCompatibleDC(screen));
    ReleaseDC(nullptr, screen);
  }
  shared.controlStrip = BitmapFromBytes(ViewOf(embedded::kControlPicture, embedded::kControlPictureSize));
  if (shared.stripDC && shared.controlStrip) SelectObject(shared.stripDC.get(), shared.controlStrip.get());
  shared.fallbackFont = static_cast<HFONT>(GetStockObject(OEM_FIXED_FONT));
  shared.faceColor = GetSysColor(COLOR_BTNFACE);
  shared.faceBrush.Reset(CreateSolidBrush(shared.faceColor));
  res.faceFill = MakeSolidBrush(MakeArgb(shared.faceColor, 255));
}

bool ReplaceFaceColor(COLORREF colour) {
  SharedGdi& shared = TheSharedGdi();
  // An equal colour keeps the existing brushes, so true means that they really were replaced.
  if (colour == shared.faceColor) return false;
  shared.faceColor = colour;
  shared.faceBrush.Reset(CreateSolidBrush(colour));
  TheDrawingResources().faceFill = MakeSolidBrush(MakeArgb(colour, 255));
  return true;
}

}  // namespace pictavo
