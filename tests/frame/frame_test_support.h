#pragma once
// Real windows, pixels and messages for the frame tests.
#include <windows.h>

#include <cstdint>
#include <string>
#include <functional>
#include <initializer_list>
#include <vector>

#include "frame/resources/picture_loaders.h"

namespace pictavo::test {

// Makes the drawing resources once per process; the accent colour they started with is
// kept for the tests that look at it.
void EnsureFrameResources();
uint32_t StartAccentArgb();

std::vector<uint8_t> ReadAsset(const char* name);

// Window class whose procedure records every message and keeps the system out of the
// ones that would start modal loops or change the window (system commands, caption
// grabs, double-clicks): they are recorded and answered 0.
struct RecordedMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<RecordedMessage>& Recorded();
int CountRecorded(HWND window, UINT message, WPARAM wParam);
WNDPROC RecordingProc();

// A top-level test window, destroyed with the object.
class TestWindow {
 public:
  TestWindow(int width, int height, DWORD style = WS_OVERLAPPEDWINDOW, const wchar_t* title = L"Frame test");
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  ~TestWindow();
  HWND get() const { return window_; }
  void Destroy();

 private:
  HWND window_ = nullptr;
};

// A child window of `parent` of the given class, destroyed with its parent.
HWND MakeChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y, int width,
               int height);

void PumpMessages();
// Pumps messages until `done` or about `ms` milliseconds have passed; returns done().
bool PumpUntil(const std::function<bool()>& done, int ms = 3000);

// A shown top-level window whose own procedure is the system's: moves, maximizing and
// double-clicks behave as they do for a real program. Destroyed with the object.
class LiveWindow {
 public:
  LiveWindow(int width, int height);
  LiveWindow(const LiveWindow&) = delete;
  LiveWindow& operator=(const LiveWindow&) = delete;
  ~LiveWindow();
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// Real mouse input through the system's input queue, as a user's hand gives it: the
// cursor goes to the screen point, then each flag (MOUSEEVENTF_LEFTDOWN, ...) in turn.
void InjectMouse(POINT screen, std::initializer_list<DWORD> buttonFlags);
// A double-click at the screen point, quickly enough to count as one.
void InjectDoubleClick(POINT screen);

// Pixels of a DC (the painter's buffers) as 0x00RRGGBB, row-major.
struct Snapshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Snapshot TakeSnapshot(HDC dc, int width, int height);

// COLORREF helpers.
struct Rgb {
  int r, g, b;
};
Rgb ToRgb(COLORREF colour);
Rgb PixelOf(HDC dc, int x, int y);
// Source-over of an ARGB pixel on an opaque background.
Rgb Blend(uint32_t argb, Rgb under);
bool Near(Rgb a, Rgb b, int tolerance = 3);
std::string Describe(Rgb c);

// Reads a pixel of the built-in frame picture as ARGB.
uint32_t SpritePixel(int x, int y);

// A 24-bit BMP file whose pixel (x, y) is colour(x, y) (a COLORREF).
template <typename ColourOf>
std::vector<uint8_t> MakeBmp(int width, int height, ColourOf colour) {
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t imageSize = static_cast<uint32_t>(stride * height);
  std::vector<uint8_t> bytes(54 + imageSize, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<uint32_t>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = 24;
  put32(34, imageSize);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bytes.data() + 54 + static_cast<size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const COLORREF c = colour(x, y);
      row[x * 3 + 0] = GetBValue(c);
      row[x * 3 + 1] = GetGValue(c);
      row[x * 3 + 2] = GetRValue(c);
    }
  }
  return bytes;
}

inline ByteView Bytes(const std::vector<uint8_t>& v) { return ViewOf(v.data(), v.size()); }

}  // namespace pictavo::test
