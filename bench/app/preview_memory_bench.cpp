// The program's resident size before and after previews: each file named is shown in a
// preview box as a picture from the site is, and the working set (now and at its peak)
// is printed after each. With --gdiplus the files go straight to GDI+ as well, without
// the bounds, to show what a picture would have cost.
// Usage: preview_memory_bench.exe [--gdiplus] FILE...   (run through bench/app/preview_memory.sh)

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "app/pages/preview_box.h"
#include "base/gdiplus_handles.h"
#include "frame/resources/drawing_resources.h"

using namespace pictavo;

namespace {

void Report(const char* when) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  std::printf("%-44s resident %7.1f MB, peak %7.1f MB\n", when, counters.WorkingSetSize / 1048576.0,
              counters.PeakWorkingSetSize / 1048576.0);
  std::fflush(stdout);
}

// What GDI+ did with the bytes before the bounds: loaded them from a stream whole.
void LoadWithGdiplus(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size());
  std::memcpy(block, bytes.data(), bytes.size());
  IStream* stream = nullptr;
  if (SUCCEEDED(CreateStreamOnHGlobal(block, FALSE, &stream))) {
    Gdiplus::GpImage* image = nullptr;
    const auto status = Gdiplus::DllExports::GdipLoadImageFromStream(stream, &image);
    std::printf("  GDI+ load: status %d\n", static_cast<int>(status));
    if (image) Gdiplus::DllExports::GdipDisposeImage(image);
    stream->Release();
  }
  GlobalFree(block);
}

}  // namespace

int main(int argc, char** argv) {
  InitDrawingResources();
  RegisterPreviewBoxClass();
  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  HWND box = CreateWindowExW(0, kPreviewBoxClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 195, 195, parent, nullptr, nullptr,
                             nullptr);
  if (!box) {
    std::fprintf(stderr, "preview_memory_bench: no window (it needs a display)\n");
    return 1;
  }
  bool gdiplus = false;
  Report("start");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gdiplus") == 0) {
      gdiplus = true;
      continue;
    }
    std::ifstream in(argv[i], std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::printf("%s (%zu bytes)\n", argv[i], bytes.size());
    Report("  before the preview");
    const bool shown = SetPreviewPicture(box, bytes);
    Report(shown ? "  after the preview (shown)" : "  after the preview (not shown)");
    SetPreviewPicture(box, "");
    Report("  after the box was emptied");
    if (gdiplus) {
      LoadWithGdiplus(bytes);
      Report("  after GDI+ alone");
    }
  }
  DestroyWindow(parent);
  return 0;
}
