#pragma once
// Small window and colour helpers shared by the frame modules.
#include <windows.h>

#include <cstdint>

namespace pictavo {

struct WindowSize {
  int width = 0;
  int height = 0;
};

// Outer size from GetWindowRect.
WindowSize GetWindowSize(HWND window);

inline RECT MakeRect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

// Clears `remove` and sets `add` in the window style; returns 1 if the style changed.
int ModifyStyle(HWND window, LONG_PTR remove, LONG_PTR add, UINT extraFlags = 0);

// COLORREF (0x00BBGGRR) plus alpha to GDI+ ARGB (0xAARRGGBB); the COLORREF's top byte is ignored.
constexpr uint32_t MakeArgb(COLORREF colour, unsigned alpha) {
  const uint32_t red = colour & 0xFF;
  const uint32_t green = (colour >> 8) & 0xFF;
  const uint32_t blue = (colour >> 16) & 0xFF;
  return blue | (green << 8) | (red << 16) | (static_cast<uint32_t>(alpha & 0xFF) << 24);
}

// Named window properties holding pointer-sized values; an absent property reads as 0.
inline LONG_PTR ReadProperty(HWND window, const wchar_t* name) {
  return reinterpret_cast<LONG_PTR>(GetPropW(window, name));
}
inline void WriteProperty(HWND window, const wchar_t* name, LONG_PTR value) {
  SetPropW(window, name, reinterpret_cast<HANDLE>(value));
}

}  // namespace pictavo
