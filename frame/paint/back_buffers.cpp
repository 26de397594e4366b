/*
 * Manages two memory DCs and their bitmaps per window, with window properties as the storage
 * between calls. Local wrappers own a handle while it is being made or deleted, and detach it once
 * a property has taken it over. Replacing a bitmap means DropBitmap first, then GiveBitmap.
 */
#include "frame/paint/back_buffers.h"

#include "frame/object/frame_properties.h"
#include "base/gdi_handles.h"

namespace pictavo {

namespace {

using namespace frame_prop;

// Puts the displaced bitmap back into a buffer DC and deletes the buffer's own bitmap.
void DropBitmap(HWND window, const wchar_t* dcName, const wchar_t* bitmapName, const wchar_t* oldBitmapName) {
  HDC dc = ReadHandle<HDC>(window, dcName);
  HBITMAP bitmap = ReadHandle<HBITMAP>(window, bitmapName);
  HGDIOBJ old = ReadHandle<HGDIOBJ>(window, oldBitmapName);
  // GDI does not delete a bitmap that is still selected into a DC, so the displaced one goes back
  // in first.
  if (dc && old) SelectObject(dc, old);
  BitmapHandle owned(bitmap);
  WriteHandle<HANDLE>(window, bitmapName, nullptr);
  WriteHandle<HANDLE>(window, oldBitmapName, nullptr);
}

void GiveBitmap(HWND window, HDC windowDc, int width, int height, const wchar_t* dcName, const wchar_t* bitmapName,
                const wchar_t* oldBitmapName) {
  HDC dc = ReadHandle<HDC>(window, dcName);
  BitmapHandle bitmap(CreateCompatibleBitmap(windowDc, width, height));
  if (!dc || !bitmap) return;
  HGDIOBJ old = SelectObject(dc, bitmap.get());
  // Kept because DropBitmap needs it to free the new bitmap from the DC.
  WriteHandle(window, oldBitmapName, old);
  WriteHandle(window, bitmapName, bitmap.Detach());
}

}  // namespace

HDC CacheDc(HWND window) { return ReadHandle<HDC>(window, kCacheDc); }
HDC BackDc(HWND window) { return ReadHandle<HDC>(window, kBackDc); }

void ReplaceBackBuffers(HWND window, HDC windowDc, int width, int height) {
  if (!CacheDc(window)) {
    MemoryDc cache(CreateCompatibleDC(windowDc));
    MemoryDc back(CreateCompatibleDC(windowDc));
    // If one DC fails, the wrapper deletes the other and no property is set, so the next call
    // tries again.
    if (!cache || !back) return;
    SetBkMode(cache.get(), TRANSPARENT);
    SetStretchBltMode(cache.get(), HALFTONE);
    // GDI requires the brush origin to be set again after HALFTONE is chosen.
    SetBrushOrgEx(cache.get(), 0, 0, nullptr);
    WriteHandle(window, kCacheDc, cache.Detach());
    WriteHandle(window, kBackDc, back.Detach());
  }
  if (ReadHandle<HBITMAP>(window, kCacheBitmap) || ReadHandle<HBITMAP>(window, kBackBitmap)) {
    DropBitmap(window, kCacheDc, kCacheBitmap, kCacheOldBitmap);
    DropBitmap(window, kBackDc, kBackBitmap, kBackOldBitmap);
  }
  GiveBitmap(window, windowDc, width, height, kCacheDc, kCacheBitmap, kCacheOldBitmap);
  GiveBitmap(window, windowDc, width, height, kBackDc, kBackBitmap, kBackOldBitmap);
}

void ReleaseBackBuffers(HWND window) {
  DropBitmap(window, kCacheDc, kCacheBitmap, kCacheOldBitmap);
  DropBitmap(window, kBackDc, kBackBitmap, kBackOldBitmap);
  // The DCs go after the bitmaps, since DropBitmap still selects into them.
  MemoryDc cache(ReadHandle<HDC>(window, kCacheDc));
  MemoryDc back(ReadHandle<HDC>(window, kBackDc));
  WriteHandle<HANDLE>(window, kCacheDc, nullptr);
  WriteHandle<HANDLE>(window, kBackDc, nullptr);
  // A zero built size makes the next unforced RebuildFrame compose again.
  WriteInt(window, kBuiltWidth, 0);
  WriteInt(window, kBuiltHeight, 0);
}

}  // namespace pictavo
