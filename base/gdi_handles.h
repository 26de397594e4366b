#pragma once
// Cleanup classes for GDI and USER handles and for memory the system hands out: one name
// per kind, each movable, with Detach where ownership moves elsewhere.
#include <windows.h>

#include <utility>

#include "base/unique_handle.h"

namespace pictavo {

// A DC from GetDC/GetWindowDC, released with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND window, bool wholeWindow = false)
      : window_(window), dc_(wholeWindow ? GetWindowDC(window) : GetDC(window)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// A memory DC from CreateCompatibleDC.
using MemoryDc = UniqueHandle<HDC, DeleteDC>;

// A GDI object (bitmap, brush, font, pen, region).
template <typename Handle>
using GdiObject = UniqueHandle<Handle, DeleteObject>;

using BitmapHandle = GdiObject<HBITMAP>;
using BrushHandle = GdiObject<HBRUSH>;
using FontHandle = GdiObject<HFONT>;
using RegionHandle = GdiObject<HRGN>;

// An icon made by CreateIconFromResource or similar.
using IconHandle = UniqueHandle<HICON, DestroyIcon>;

// A menu from CreateMenu or CreatePopupMenu that no window holds; destroying it destroys
// the pop-ups appended to it too.
using MenuHandle = UniqueHandle<HMENU, DestroyMenu>;

// A block from GlobalAlloc.
using GlobalMemory = UniqueHandle<HGLOBAL, GlobalFree>;

// What the system allocated for the caller with LocalAlloc (CommandLineToArgvW's list).
template <typename Pointer>
using LocalMemory = UniqueHandle<Pointer, LocalFree>;

// Selects an object into a DC for the lifetime of the guard and puts the displaced one back.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? SelectObject(dc, object) : nullptr) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() {
    if (previous_) SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace pictavo
