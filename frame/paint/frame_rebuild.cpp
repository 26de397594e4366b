#include "frame/paint/frame_rebuild.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "frame/object/frame_properties.h"
#include "frame/object/frame_table.h"
#include "frame/paint/back_buffers.h"
#include "frame/paint/halo_text.h"
#include "frame/paint/item_drawing.h"
#include "frame/paint/sprite_cells.h"
#include "frame/resources/accent_state.h"
#include "frame/resources/drawing_resources.h"
#include "frame/resources/skin_image.h"

namespace pictavo {

namespace {

std::atomic<long> rebuildCount{0};

constexpr int kFadeWidth = 150;
constexpr int kFadeHeight = 10;

void FillGradient(Gdiplus::GpGraphics* graphics, Gdiplus::GpPoint from, Gdiplus::GpPoint to, uint32_t fromArgb,
                  uint32_t toArgb, int x, int y, int width, int height) {
  Gdiplus::GpLineGradient* raw = nullptr;
  if (gp::GdipCreateLineBrushI(&from, &to, fromArgb, toArgb, Gdiplus::WrapModeTile, &raw) != Gdiplus::Ok) return;
  LineBrushPtr brush(raw);
  gp::GdipFillRectangleI(graphics, brush.get(), x, y, width, height);
}

// The background picture, right-aligned, fading into the accent colour at its left edge
// and below the banner.
void DrawPicture(Gdiplus::GpGraphics* graphics, int width, int banner) {
  const AccentState& accent = TheAccentState();
  Gdiplus::GpImage* picture = TheSkinImage().GetImage();
  if (!picture) return;
  const int pictureWidth = accent.pictureWidth;
  const int pictureHeight = accent.pictureHeight;
  const int destX = pictureWidth < width ? width - pictureWidth : 0;
  const int sourceX = pictureWidth < width ? 0 : pictureWidth - width;
  const int drawnWidth = pictureWidth - sourceX;
  const int drawnHeight = std::min(banner + kFadeHeight, pictureHeight);
  gp::GdipDrawImageRectRectI(graphics, picture, destX, 0, drawnWidth, drawnHeight, sourceX, 0, drawnWidth, drawnHeight,
                             Gdiplus::UnitPixel, nullptr, nullptr, nullptr);
  const uint32_t solid = MakeArgb(accent.accentColor, 255);
  const uint32_t clear = MakeArgb(accent.accentColor, 0);
  if (destX > 0) {
    FillGradient(graphics, {destX, 0}, {destX + kFadeWidth, 0}, solid, clear, destX, 0, kFadeWidth,
                 banner + kFadeHeight);
  }
  FillGradient(graphics, {0, banner}, {0, banner + kFadeHeight}, clear, solid, 0, banner, width, kFadeHeight);
}

void DrawStatusStrip(HWND window, FrameRecord* record, Gdiplus::GpGraphics* graphics, int width, int height,
                     int status) {
  DrawSpriteCell(graphics, 180, 0, 20, 26, 2, height - status - 3, width - 4, status);
  const bool sizable = frame_prop::ReadInt(window, frame_prop::kSizeBox) == 1;
  // A missing record or a statusItem of 0 gives null; the strip is still drawn, but no item is
  // placed.
  if (FrameItem* item = record ? record->Item(record->statusItem) : nullptr) {
    item->x = 5;
    item->y = height - status - 3;
    // With a size box the text ends at width - 15, just left of the grip at width - 14.
    item->width = sizable ? width - 20 : width - 10;
    item->height = status;
    item->UpdateRect();
  }
  // A maximised window shows no grip.
  if (sizable && frame_prop::ReadInt(window, frame_prop::kMaximize) == 0) {
    DrawSpriteCell(graphics, 180, 26, 12, 12, width - 14, height - 14, 12, 12);
  }
}

void DrawPagePanel(Gdiplus::GpGraphics* graphics, int width, int height, int banner, int status) {
  const DrawingResources& res = TheDrawingResources();
  if (res.faceFill)
    gp::GdipFillRectangleI(graphics, res.faceFill.get(), 3, banner + 1, width - 6, height - banner - status - 4);
  if (res.borderPen)
    gp::GdipDrawRectangleI(graphics, res.borderPen.get(), 2, banner, width - 5, height - banner - status - 3);
}

// The sprite's outline cell as a nine-slice with 5-pixel borders.
void DrawFrameEdge(Gdiplus::GpGraphics* graphics, int width, int height) {
  // Corners keep their size and the sides are stretched between them. The centre slice is left
  // out, so the layers already drawn inside stay visible.
  DrawSpriteCell(graphics, 0, 90, 5, 5, 0, 0, 5, 5);
  DrawSpriteCell(graphics, 5, 90, 5, 5, 5, 0, width - 10, 5);
  DrawSpriteCell(graphics, 55, 90, 5, 5, width - 5, 0, 5, 5);
  DrawSpriteCell(graphics, 0, 95, 5, 5, 0, 5, 5, height - 10);
  DrawSpriteCell(graphics, 55, 95, 5, 5, width - 5, 5, 5, height - 10);
  DrawSpriteCell(graphics, 0, 137, 5, 5, 0, height - 5, 5, 5);
  DrawSpriteCell(graphics, 5, 137, 5, 5, 5, height - 5, width - 10, 5);
  DrawSpriteCell(graphics, 55, 137, 5, 5, width - 5, height - 5, 5, 5);
}

void DrawIconAndTitle(HWND window, HDC cache, Gdiplus::GpGraphics* graphics) {
  const DrawingResources& res = TheDrawingResources();
  HICON icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
  if (!icon) icon = res.defaultIcon;
  int titleX = 8;
  if (icon) {
    // GDI+ may hold drawing back, so it is flushed before GDI draws the icon on the same DC;
    // otherwise a late GDI+ layer could cover the icon.
    gp::GdipFlush(graphics, Gdiplus::FlushIntentionSync);
    DrawIconEx(cache, 8, 6, icon, 16, 16, 0, nullptr, DI_NORMAL);
    titleX = 28;
  }
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return;
  // One extra character leaves room for the terminator. The resize then trims to the count really
  // copied, as the reported length may be larger than the text.
  std::wstring title(static_cast<size_t>(length) + 1, L'\0');
  title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), length + 1)));
  DrawHaloText(graphics, std::wstring_view(title), res.titleFont.get(), static_cast<float>(titleX), 9.0f);
}

void PlaceAndDrawItems(FrameRecord& record, HDC cache, Gdiplus::GpGraphics* graphics, int width) {
  // Buttons run from right to left in the order they were added. At width 800 the first sits at
  // 755 and the second at 728; if that is Maximize, x stays, Restore also gets 728, and the next
  // button gets 701. This needs Restore to follow Maximize directly. Hidden buttons are placed
  // too, so their rectangles are current when they appear.
  int x = width - 45;
  for (FrameItem& item : record.items) {
    if (item.kind != kCaptionButton) continue;
    item.x = x;
    item.UpdateRect();
    // Maximize and Restore share one place; only one of them is visible.
    if (item.button != kMaximizeButton) x -= 27;
  }
  for (const FrameItem& item : record.items) {
    if (item.visible) DrawItem(item, cache, graphics);
  }
}

void ShapeWindow(HWND window, int width, int height) {
  // The region leaves out its right and bottom edges, so one is added to keep the last column and
  // row of the window.
  RegionHandle region(CreateRoundRectRgn(0, 0, width + 1, height + 1, 3, 3));
  if (region && SetWindowRgn(window, region.get(), TRUE)) region.Detach();  // the window owns it now
}

}  // namespace

long RebuildCount() { return rebuildCount.load(); }

void RebuildFrame(HWND window, bool force) {
  const WindowSize size = GetWindowSize(window);
  const int width = size.width;
  const int height = size.height;
  if (!force && width == frame_prop::ReadInt(window, frame_prop::kBuiltWidth) &&
      height == frame_prop::ReadInt(window, frame_prop::kBuiltHeight)) {
    return;
  }
  // Counted after the early return, so a skipped call leaves RebuildCount unchanged.
  ++rebuildCount;
  frame_prop::WriteInt(window, frame_prop::kBuiltWidth, width);
  frame_prop::WriteInt(window, frame_prop::kBuiltHeight, height);
  {
    WindowDc windowDc(window);
    if (!windowDc) return;
    ReplaceBackBuffers(window, windowDc.get(), width, height);
  }
  HDC cache = CacheDc(window);
  HDC back = BackDc(window);
  if (!cache || !back) return;

  const int banner = frame_prop::ReadInt(window, frame_prop::kBannerHeight);
  const int status = frame_prop::ReadInt(window, frame_prop::kStatusHeight);
  // May be null; the frame is then drawn without items.
  FrameRecord* record = LookupRecord(window);
  {
    GraphicsPtr graphics = FrameGraphics(cache);
    if (!graphics) return;
    const AccentState& accent = TheAccentState();
    if (accent.accentBrush) gp::GdipFillRectangleI(graphics.get(), accent.accentBrush.get(), 0, 0, width, height);
    DrawPicture(graphics.get(), width, banner);
    // Stretched across the window but 90 rows high whatever the banner height; the page panel,
    // drawn later, covers what hangs below a shorter banner between the side strips.
    DrawSpriteCell(graphics.get(), 0, 0, 150, 90, 0, 0, width, 90);  // gloss
    if (status > 0) DrawStatusStrip(window, record, graphics.get(), width, height, status);
    DrawPagePanel(graphics.get(), width, height, banner, status);
    DrawFrameEdge(graphics.get(), width, height);
    // The copy below is plain GDI and would miss any layer that GDI+ had not yet written to the
    // DC.
    gp::GdipFlush(graphics.get(), Gdiplus::FlushIntentionSync);
    BitBlt(back, 0, 0, width, height, cache, 0, 0, SRCCOPY);

    DrawIconAndTitle(window, cache, graphics.get());
    if (record) PlaceAndDrawItems(*record, cache, graphics.get(), width);
  }
  // Setting the region asks for a redraw, and PaintFromCache copies from the cache, so the cache
  // has to be complete first.
  ShapeWindow(window, width, height);
}

}  // namespace pictavo
