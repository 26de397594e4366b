#pragma once
// Cleanup classes for the GDI and USER handles the frame owns: one class per kind,
// each movable, with Detach where ownership moves elsewhere.
#include <windows.h>

#include <utility>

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

// A memory DC from CreateCompatibleDC, deleted with DeleteDC.
class MemoryDc {
 public:
  MemoryDc() = default;
  explicit MemoryDc(HDC dc) : dc_(dc) {}
  MemoryDc(MemoryDc&& other) noexcept : dc_(other.Detach()) {}
  MemoryDc& operator=(MemoryDc&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  ~MemoryDc() { Reset(); }
  void Reset(HDC dc = nullptr) {
    if (dc_) DeleteDC(dc_);
    dc_ = dc;
  }
  HDC Detach() { return std::exchange(dc_, nullptr); }
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HDC dc_ = nullptr;
};

// A GDI object (bitmap, brush, font, pen, region), deleted with DeleteObject.
template <typename Handle>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(Handle handle) : handle_(handle) {}
  GdiObject(GdiObject&& other) noexcept : handle_(other.Detach()) {}
  GdiObject& operator=(GdiObject&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  ~GdiObject() { Reset(); }
  void Reset(Handle handle = nullptr) {
    if (handle_) DeleteObject(handle_);
    handle_ = handle;
  }
  Handle Detach() { return std::exchange(handle_, nullptr); }
  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  Handle handle_ = nullptr;
};

using BitmapHandle = GdiObject<HBITMAP>;
using BrushHandle = GdiObject<HBRUSH>;
using RegionHandle = GdiObject<HRGN>;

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

// An icon made by CreateIconFromResource or similar, destroyed with DestroyIcon.
class IconHandle {
 public:
  IconHandle() = default;
  explicit IconHandle(HICON icon) : icon_(icon) {}
  IconHandle(IconHandle&& other) noexcept : icon_(other.Detach()) {}
  IconHandle& operator=(IconHandle&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  ~IconHandle() { Reset(); }
  void Reset(HICON icon = nullptr) {
    if (icon_) DestroyIcon(icon_);
    icon_ = icon;
  }
  HICON Detach() { return std::exchange(icon_, nullptr); }
  HICON get() const { return icon_; }
  explicit operator bool() const { return icon_ != nullptr; }

 private:
  HICON icon_ = nullptr;
};

// A block from GlobalAlloc, freed with GlobalFree.
class GlobalMemory {
 public:
  GlobalMemory() = default;
  explicit GlobalMemory(HGLOBAL block) : block_(block) {}
  GlobalMemory(GlobalMemory&& other) noexcept : block_(other.Detach()) {}
  GlobalMemory& operator=(GlobalMemory&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  ~GlobalMemory() { Reset(); }
  void Reset(HGLOBAL block = nullptr) {
    if (block_) GlobalFree(block_);
    block_ = block;
  }
  HGLOBAL Detach() { return std::exchange(block_, nullptr); }
  HGLOBAL get() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }

 private:
  HGLOBAL block_ = nullptr;
};

}  // namespace pictavo
