/*
 * Gives the frame tests real windows to work on and ways to drive and inspect them. Test windows
 * share a procedure that adds each message to a process-wide list, which tests clear and then
 * query by window, message and wParam. Live windows bypass that list and let the system act, so
 * injected mouse input has its normal effect once the queue is pumped. Colour checks go from a
 * device context or the loaded sprite to plain integers that can be blended and compared within a
 * tolerance.
 */
#include "tests/frame/frame_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "frame/resources/accent_state.h"
#include "frame/resources/drawing_resources.h"
#include "base/gdi_handles.h"

namespace pictavo::test {

namespace {

uint32_t startAccent = 0;
constexpr wchar_t kTestClass[] = L"PictavoFrameTestWindow";

LRESULT CALLBACK Recording(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Stored before the switch, so the messages swallowed below are counted as well.
  Recorded().push_back({window, message, wParam, lParam});
  switch (message) {
    case WM_SYSCOMMAND:
    case WM_NCLBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A top-level window class that receives double-clicks, as the program's own do.
bool RegisterDoubleClickClass(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  // Without this style the system sends a second WM_LBUTTONDOWN instead of WM_LBUTTONDBLCLK.
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0;
}

void RegisterTestClass() {
  // The static initialiser runs once per process; registering the same class name again would
  // fail.
  static const bool registered = RegisterDoubleClickClass(kTestClass, Recording);
  (void)registered;
}

}  // namespace

void EnsureFrameResources() {
  static bool done = false;
  if (done) return;
  done = true;
  InitDrawingResources();
  Gdiplus::ARGB argb = 0;
  // Read straight after the resources are made, so later accent changes do not affect the kept
  // value. Without a brush it stays 0.
  if (TheAccentState().accentBrush) gp::GdipGetSolidFillColor(TheAccentState().accentBrush.get(), &argb);
  startAccent = argb;
}

uint32_t StartAccentArgb() { return startAccent; }

std::vector<uint8_t> ReadAsset(const char* name) {
  const char* root = std::getenv("PICTAVO_SOURCE_DIR");
  std::string path = std::string(root ? root : ".") + "/assets/" + name;
  std::ifstream in(path, std::ios::binary);
  // Stream-buffer iterators copy raw bytes without skipping whitespace. A file that cannot be
  // opened gives an empty vector, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<RecordedMessage>& Recorded() {
  static std::vector<RecordedMessage> messages;
  return messages;
}

int CountRecorded(HWND window, UINT message, WPARAM wParam) {
  int count = 0;
  for (const RecordedMessage& m : Recorded()) {
    // lParam is ignored, but wParam must match exactly: SC_SIZE + 1 is not counted as SC_SIZE.
    if (m.window == window && m.message == message && m.wParam == wParam) ++count;
  }
  return count;
}

WNDPROC RecordingProc() { return Recording; }

TestWindow::TestWindow(int width, int height, DWORD style, const wchar_t* title) {
  RegisterTestClass();
  window_ = CreateWindowExW(0, kTestClass, title, style, 40, 40, width, height, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
}

TestWindow::~TestWindow() { Destroy(); }

void TestWindow::Destroy() {
  // The window may already be gone, for instance after a WM_CLOSE that reached DefWindowProcW.
  // Clearing the handle afterwards lets the destructor follow an explicit Destroy() harmlessly.
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  window_ = nullptr;
}

HWND MakeChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y, int width,
               int height) {
  return CreateWindowExW(0, className, text, style | WS_CHILD | WS_VISIBLE, x, y, width, height, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void PumpMessages() {
  MSG msg;
  // The null window takes messages for all windows of the calling thread. The loop ends when the
  // queue is empty and does not wait for more.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
  // The condition is tested before the clock, so one that already holds returns true without
  // pumping. A condition that stays false turns this into a timed pump.
  while (!done()) {
    if (GetTickCount64() > end) return false;
    // Wakes on new input or after 10 ms, so the condition is polled even when no message arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    PumpMessages();
  }
  return true;
}

namespace {
constexpr wchar_t kLiveClass[] = L"PictavoFrameLiveTestWindow";
}  // namespace

LiveWindow::LiveWindow(int width, int height) {
  static const bool registered = RegisterDoubleClickClass(kLiveClass, DefWindowProcW);
  (void)registered;
  window_ = CreateWindowExW(0, kLiveClass, L"Live", WS_OVERLAPPEDWINDOW, 100, 100, width, height, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  // Paints at once if an update is pending; the pump after it handles what was posted while
  // showing the window.
  UpdateWindow(window_);
  PumpMessages();
}

LiveWindow::~LiveWindow() {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

void InjectMouse(POINT screen, std::initializer_list<DWORD> buttonFlags) {
  SetCursorPos(screen.x, screen.y);
  INPUT move{};
  move.type = INPUT_MOUSE;
  move.mi.dwFlags = MOUSEEVENTF_MOVE;  // the mouse is seen where it now is
  SendInput(1, &move, sizeof(move));
  // Button events carry no position of their own and land where the cursor is. An empty list only
  // moves the mouse.
  for (const DWORD flags : buttonFlags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
  }
}

void InjectDoubleClick(POINT screen) {
  InjectMouse(screen, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP});
}

Snapshot TakeSnapshot(HDC dc, int width, int height) {
  Snapshot shot;
  shot.width = width;
  shot.height = height;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so row 0 is the top one, as Snapshot::At expects.
  // Rows of 32-bit pixels have no padding and can be copied as one block.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  BitmapHandle section(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  MemoryDc memory(CreateCompatibleDC(dc));
  // On failure the size is set but the pixels are empty, so At() must not be used on the result.
  if (!section || !memory) return shot;
  {
    SelectedObject selected(memory.get(), section.get());
    BitBlt(memory.get(), 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // GDI may batch drawing; the copy has to be finished before the bits are read directly.
    GdiFlush();
  }
  const auto* pixels = static_cast<const uint32_t*>(bits);
  shot.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
  // The top byte of a BI_RGB pixel carries no colour and would upset comparisons.
  for (uint32_t& p : shot.pixels) p &= 0x00FFFFFF;
  return shot;
}

Rgb ToRgb(COLORREF colour) { return {GetRValue(colour), GetGValue(colour), GetBValue(colour)}; }

// Where GetPixel fails it returns CLR_INVALID, which comes out as (255,255,255), the same as
// white.
Rgb PixelOf(HDC dc, int x, int y) { return ToRgb(GetPixel(dc, x, y)); }

Rgb Blend(uint32_t argb, Rgb under) {
  const int a = static_cast<int>(argb >> 24);
  // Adding 127 rounds to the nearest value: 10 at alpha 200 over 0 is 2127 / 255 = 8, where plain
  // division would give 7. Alpha 255 yields the top colour, alpha 0 the one below.
  auto mix = [a](int top, int bottom) { return (top * a + bottom * (255 - a) + 127) / 255; };
  return {mix(static_cast<int>((argb >> 16) & 0xFF), under.r), mix(static_cast<int>((argb >> 8) & 0xFF), under.g),
          mix(static_cast<int>(argb & 0xFF), under.b)};
}

bool Near(Rgb a, Rgb b, int tolerance) {
  // Each channel is compared alone and the limit is inclusive: with tolerance 3, 10 and 13 are
  // near, 10 and 14 are not.
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Describe(Rgb c) {
  char text[32];
  std::snprintf(text, sizeof(text), "(%d,%d,%d)", c.r, c.g, c.b);
  return text;
}

uint32_t SpritePixel(int x, int y) {
  Gdiplus::ARGB argb = 0;
  auto* sprite = static_cast<Gdiplus::GpBitmap*>(TheDrawingResources().frameSprite.image.get());
  // Without a loaded picture the result stays 0, which reads like a fully transparent pixel.
  if (sprite) gp::GdipBitmapGetPixel(sprite, x, y, &argb);
  return argb;
}

}  // namespace pictavo::test
