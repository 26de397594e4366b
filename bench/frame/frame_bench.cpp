// Cost of the frame's drawing paths under real windows: a full rebuild at two sizes, one
// item redraw, and a WM_PAINT of the whole window from the cache.
// Usage: frame_bench [iterations]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/comet_frame.h"
#include "frame/object/frame_table.h"
#include "frame/paint/frame_rebuild.h"
#include "frame/paint/item_redraw.h"
#include "frame/resources/drawing_resources.h"

namespace {

using namespace pictavo;

// An unopenable file gives an empty vector, not an error, because the stream iterators meet the
// end at once. Binary mode keeps line-end bytes in the icon and picture unchanged.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Runs the body once untimed, then divides the time of the whole loop by the run count, so the
// loop's own overhead is included. iterations must be above zero, since it is the divisor.
template <typename Body>
void Measure(const char* name, int iterations, Body body) {
  body();  // warm-up
  const double start = Now();
  for (int i = 0; i < iterations; ++i) body();
  const double perCall = (Now() - start) / iterations;
  std::printf("%-34s %10.1f us/op  (%d runs)\n", name, perCall * 1e6, iterations);
}

HWND MakeFrame(int width, int height, const std::vector<uint8_t>& icon) {
  HWND window = CreateWindowExW(0, L"PictavoBenchFrame", L"\u5934\u50CF\u4E0B\u8F7D\u5668", WS_OVERLAPPEDWINDOW, 0, 0,
                                width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  FrameOptions options;
  options.minimizeBox = true;
  options.maximizeBox = true;
  options.helpButton = true;
  // Attach must come before AddPage and SetStatusText, which find nothing to work on until the
  // window has a frame record.
  TheCometFrame().Attach(window, options);
  for (int i = 0; i < 8; ++i) {
    TheCometFrame().AddPage(window, "page" + std::to_string(i), ViewOf(icon.data(), icon.size()));
  }
  TheCometFrame().SetStatusText(window,
                                "\xCC\xE1\xCA\xBE\xA3\xBA\xB5\xB1\xC7\xB0\xCE\xAA\xB5\xDA"
                                "1"
                                "\xD2\xB3\xA3\xA1");
  ShowWindow(window, SW_SHOWNA);
  // Sends the pending WM_PAINT now, so the first paint does not fall into a later measurement.
  UpdateWindow(window);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 200;
  InitDrawingResources();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"PictavoBenchFrame";
  RegisterClassExW(&windowClass);

  const char* root = std::getenv("PICTAVO_SOURCE_DIR");
  const std::string assets = std::string(root ? root : ".") + "/assets/";
  const std::vector<uint8_t> icon = ReadFile(assets + "page.ico");
  const std::vector<uint8_t> picture = ReadFile(assets + "summer.jpg");
  // No frame is attached yet, so the repaint that follows a new skin picture has no windows to
  // visit; both frames are then built with the picture in place.
  TheCometFrame().SetSkinImage(ViewOf(picture.data(), picture.size()));

  HWND small = MakeFrame(529, 473, icon);
  HWND large = MakeFrame(1920, 1080, icon);
  Measure("RebuildFrame 529x473", iterations, [&] { RebuildFrame(small, true); });
  // A quarter of the runs for the larger window; the added 1 keeps the divisor above zero. With
  // the default 200 this is 51 runs.
  Measure("RebuildFrame 1920x1080", iterations / 4 + 1, [&] { RebuildFrame(large, true); });

  FrameRecord* record = LookupRecord(small);
  // Item numbers start at 1, and Attach adds the close button before the other items.
  const int close = 1;
  Measure("RedrawItem caption button", iterations * 5, [&] {
    // Flipping the hover bit makes successive redraws alternate between the two looks of the
    // button.
    record->Item(close)->hover ^= 1;
    RedrawItem(small, close);
  });
  Measure("RedrawItem status text", iterations * 5, [&] { RedrawItem(small, record->statusItem); });
  Measure("WM_PAINT whole window 529x473", iterations * 5, [&] {
    // UpdateWindow sends WM_PAINT only when there is an update region, so each run must invalidate
    // first. FALSE leaves out the background erase.
    InvalidateRect(small, nullptr, FALSE);
    UpdateWindow(small);
  });
  Measure("WM_PAINT whole window 1920x1080", iterations, [&] {
    InvalidateRect(large, nullptr, FALSE);
    UpdateWindow(large);
  });
  DestroyWindow(small);
  DestroyWindow(large);
  return 0;
}
