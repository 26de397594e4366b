// Measures the program's own roads against the demo site, in process:
//   - from "获取" to a filled set list (median of several fetches),
//   - a whole set saved by "开始下载" (the demo site's set of 100 pictures).
// Usage: program_bench.exe ORIGIN PROGRAM_DIRECTORY   (run through bench/app/run.sh)

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/download/downloads.h"
#include "app/main/main_window.h"
#include "base/ui_task.h"
#include "frame/comet_frame.h"
#include "frame/object/frame_table.h"
#include "frame/resources/drawing_resources.h"
#include "tests/app/main/program_fixture.h"
#include "base/gbk_wide.h"
#include "web/transfer/download_task.h"
#include "web/transfer/transfer_service.h"

using namespace pictavo;
using Clock = std::chrono::steady_clock;

namespace {

std::string Status(HWND window) {
  FrameRecord* record = LookupRecord(window);
  FrameItem* item = record ? record->Item(record->statusItem) : nullptr;
  return item ? item->text : std::string();
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: program_bench ORIGIN PROGRAM_DIRECTORY\n");
    return 2;
  }
  InitDrawingResources();
  InitUiTasks();
  DownloadTask task;
  TransferService transfer;
  MainWindowSetup setup;
  setup.origin = argv[1];
  setup.programDirectory = GbkToWide(argv[2]);
  setup.installSkinLibrary = false;
  setup.addTrayIcon = false;
  setup.systemDirectory = setup.programDirectory;
  MainWindow window(setup, transfer, task);
  // Without a display (no DISPLAY, or one Wine cannot open) there is no window and no page.
  if (!window.Window() || window.CategoryPages().size() < 7) {
    std::fprintf(stderr, "program_bench: no main window was made; it needs a display (run it through bench/app/run.sh, "
                         "which starts an Xvfb)\n");
    return 1;
  }
  ShowWindow(window.Window(), SW_SHOW);

  // From "获取" to a filled list, on the category whose first set is the 100-picture one.
  CategoryPage& page = *window.CategoryPages()[6];
  std::vector<double> fetches;
  for (int i = 0; i < 10; ++i) {
    ListView_DeleteAllItems(page.SetList());
    const auto start = Clock::now();
    SendMessageW(page.FetchButton(), BM_CLICK, 0, 0);
    if (!pictavo::testing::PumpUntil([&] { return ListView_GetItemCount(page.SetList()) > 0; })) {
      std::fprintf(stderr, "program_bench: no set list from %s within 20 s\n", argv[1]);
      return 1;
    }
    fetches.push_back(Ms(Clock::now() - start));
  }
  std::sort(fetches.begin(), fetches.end());
  std::printf("fetch-to-list median %.1f ms (min %.1f, max %.1f, %zu fetches)\n", fetches[fetches.size() / 2],
              fetches.front(), fetches.back(), fetches.size());

  // The set of 100 pictures, saved one after the other.
  ListView_SetItemState(page.SetList(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  if (!pictavo::testing::PumpUntil([&] { return SendMessageW(page.PictureList(), LB_GETCOUNT, 0, 0) == 100; })) {
    std::fprintf(stderr, "program_bench: the first set did not list 100 pictures\n");
    return 1;
  }
  const std::wstring done = L"提示：下载已完成！";
  const auto start = Clock::now();
  SendMessageW(page.DownloadButton(), BM_CLICK, 0, 0);
  if (!pictavo::testing::PumpUntil([&] { return GbkToWide(Status(window.Window())) == done; }, std::chrono::minutes(5))) {
    std::fprintf(stderr, "program_bench: the batch did not complete within 5 minutes\n");
    return 1;
  }
  std::printf("batch-100 %.0f ms (%d pictures ended)\n", Ms(Clock::now() - start),
              window.DownloadsOf().FinishedCount());
  window.DownloadsOf().Shutdown();
  return 0;
}
