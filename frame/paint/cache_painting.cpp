/*
 * Answers paint messages and refreshes the side strips by copying finished pixels from the cache
 * DC; without a cache nothing is copied.
 */
#include "frame/paint/cache_painting.h"

#include "frame/object/frame_properties.h"
#include "frame/paint/back_buffers.h"
#include "base/gdi_handles.h"

namespace pictavo {

LRESULT PaintFromCache(HWND window, UINT message, WPARAM wParam) {
  HDC cache = CacheDc(window);
  if (message == WM_ERASEBKGND) {
    const WindowSize size = GetWindowSize(window);
    if (cache) BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, size.width, size.height, cache, 0, 0, SRCCOPY);
    return 1;
  }
  // BeginPaint runs even without a cache because it validates the update region; otherwise Windows
  // would keep sending WM_PAINT.
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  if (dc && cache) {
    const RECT& r = paint.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, cache, r.left, r.top, SRCCOPY);
  }
  EndPaint(window, &paint);
  return 0;
}

void PaintSideStrips(HWND window) {
  HDC cache = CacheDc(window);
  if (!cache) return;
  const WindowSize size = GetWindowSize(window);
  const int banner = frame_prop::ReadInt(window, frame_prop::kBannerHeight);
  const int status = frame_prop::ReadInt(window, frame_prop::kStatusHeight);
  // With height 600, banner 80 and status 26 this is 494 rows, starting at y 80.
  const int stripHeight = size.height - banner - status;
  WindowDc dc(window, true);
  if (!dc) return;
  BitBlt(dc.get(), 0, banner, 3, stripHeight, cache, 0, banner, SRCCOPY);
  BitBlt(dc.get(), size.width - 3, banner, 3, stripHeight, cache, size.width - 3, banner, SRCCOPY);
}

}  // namespace pictavo
