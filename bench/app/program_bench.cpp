// Measures the program's own roads against the demo site, in process, one road a run:
//   set N   from "获取" to a filled set list (median of several fetches), then the set of
//           100 pictures (卡通头像's first) saved by "开始下载", N pictures at once;
//   page N  卡通头像's first list page saved by "下载本页全部套图", N pictures at once
//           (the demo site run with --set-pictures 10: 20 sets of 10).
// --counts (page only) also counts the process (handles, threads, private and heap bytes)
// before the queue and after its sets 1, 10 and 20; the counting holds the window's
// thread, so a run with it is not a timed one.
// --queue-window (page only) opens "下载队列" before the queue starts, so that the window
// follows the whole page; at the end its list must show the page's 20 sets.
// A page's line also gives the CPU time of the window's thread over the page.
// The record of saved pictures goes into the program directory: an empty one skips
// nothing.
// Usage: program_bench.exe ORIGIN PROGRAM_DIRECTORY SETTINGS_DIRECTORY set|page N
//        [--counts] [--queue-window]   (run through bench/app/run.sh)

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/download/downloads.h"
#include "app/main/main_menu.h"
#include "app/main/main_window.h"
#include "app/main/queue_window.h"
#include "base/gbk_wide.h"
#include "base/ui_task.h"
#include "frame/comet_frame.h"
#include "frame/object/frame_table.h"
#include "frame/resources/drawing_resources.h"
#include "tests/app/main/program_fixture.h"
#include "tests/app/soak/process_counts.h"
#include "web/transfer/engine/download_task.h"
#include "web/transfer/engine/transfer_service.h"

using namespace pictavo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSetPictures = 100;
constexpr int kPageSets = 20;
constexpr int kPagePictures = 10;  // each set's, with --set-pictures 10

std::wstring Status(HWND window) {
  FrameRecord* record = LookupRecord(window);
  FrameItem* item = record ? record->Item(record->statusItem) : nullptr;
  return item ? GbkToWide(item->text) : std::wstring();
}

bool QueueEnded(HWND window) { return Status(window).rfind(L"提示：下载已完成！", 0) == 0; }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// User and kernel time of the calling thread so far, in ms.
double ThreadCpuMs() {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

// The id of the set list menu's item with this caption; 0 when there is none.
UINT MenuCommand(HMENU menu, const std::wstring& caption) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t text[64] = {};
    if (GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION) > 0 && caption == text) {
      return GetMenuItemID(menu, i);
    }
  }
  return 0;
}

void PrintCounts(const char* when, const pictavo::testing::ProcessCounts& counts) {
  std::printf("counts %s: handles %zu, threads %zu, private KB %zu, heap KB %zu\n", when, counts.handles,
              counts.threads, counts.privateBytes / 1024, counts.heapBytes / 1024);
}

// The end of a queue: every picture saved, none failed or skipped.
bool CountsRight(const QueueCounts& counts, int sets, int pictures) {
  if (counts.saved == pictures && counts.failed == 0 && counts.skipped == 0 && counts.failedSets == 0 &&
      counts.sets == sets) {
    return true;
  }
  std::fprintf(stderr,
               "program_bench: %d sets, %d saved, %d failed, %d skipped, %d sets not fetched; wanted %d and %d\n",
               counts.sets, counts.saved, counts.failed, counts.skipped, counts.failedSets, sets, pictures);
  return false;
}

int SaveSet(MainWindow& window, CategoryPage& page) {
  std::vector<double> fetches;
  for (int i = 0; i < 10; ++i) {
    ListView_DeleteAllItems(page.SetList());
    const auto start = Clock::now();
    SendMessageW(page.FetchButton(), BM_CLICK, 0, 0);
    if (!pictavo::testing::PumpUntil([&] { return ListView_GetItemCount(page.SetList()) > 0; })) {
      std::fprintf(stderr, "program_bench: no set list within 20 s\n");
      return 1;
    }
    fetches.push_back(Ms(Clock::now() - start));
  }
  std::sort(fetches.begin(), fetches.end());
  std::printf("fetch-to-list median %.1f ms (min %.1f, max %.1f, %zu fetches)\n", fetches[fetches.size() / 2],
              fetches.front(), fetches.back(), fetches.size());

  ListView_SetItemState(page.SetList(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  if (!pictavo::testing::PumpUntil(
          [&] { return SendMessageW(page.PictureList(), LB_GETCOUNT, 0, 0) == kSetPictures; })) {
    std::fprintf(stderr, "program_bench: the first set did not list %d pictures\n", kSetPictures);
    return 1;
  }
  const auto start = Clock::now();
  SendMessageW(page.DownloadButton(), BM_CLICK, 0, 0);
  if (!pictavo::testing::PumpUntil([&] { return QueueEnded(window.Window()); }, std::chrono::minutes(5))) {
    std::fprintf(stderr, "program_bench: the set was not saved within 5 minutes\n");
    return 1;
  }
  const double ms = Ms(Clock::now() - start);
  if (!CountsRight(window.DownloadsOf().Counts(), 1, kSetPictures)) return 1;
  std::printf("set-100 %.0f ms (%d at once)\n", ms, window.DownloadsOf().Parallel());
  return 0;
}

int SavePage(MainWindow& window, CategoryPage& page, bool counting, bool queueWindow) {
  SendMessageW(page.FetchButton(), BM_CLICK, 0, 0);
  if (!pictavo::testing::PumpUntil([&] { return ListView_GetItemCount(page.SetList()) > 0; })) {
    std::fprintf(stderr, "program_bench: no set list within 20 s\n");
    return 1;
  }
  if (page.Rows().size() != kPageSets) {
    std::fprintf(stderr, "program_bench: the page lists %zu sets, not %d\n", page.Rows().size(), kPageSets);
    return 1;
  }
  const UINT command = MenuCommand(page.SetListMenu(), L"下载本页全部套图");
  if (command == 0) {
    std::fprintf(stderr, "program_bench: the set list's menu has no \"下载本页全部套图\"\n");
    return 1;
  }
  Downloads& downloads = window.DownloadsOf();
  // Counted when the pictures of sets 1, 10 and 20 are in; the later sets may have begun.
  const int marks[] = {1, 10, kPageSets};
  size_t nextMark = 0;
  if (queueWindow) {
    window.RunCommand(kQueueWindowCommand);
    if (!window.Queue().Window().IsOpen()) {
      std::fprintf(stderr, "program_bench: \"下载队列\" did not open its window\n");
      return 1;
    }
    pictavo::testing::PumpFor(std::chrono::milliseconds(200));  // its first paint, before the clock
  }
  if (counting) PrintCounts("before the queue", pictavo::testing::CountProcess());
  const double cpuStart = ThreadCpuMs();
  const auto start = Clock::now();
  SendMessageW(page.Window(), WM_COMMAND, MAKEWPARAM(command, 0), 0);
  const bool ended = pictavo::testing::PumpUntil(
      [&] {
        const bool done = QueueEnded(window.Window());
        while (counting && nextMark < std::size(marks) &&
               (done || downloads.Counts().saved >= marks[nextMark] * kPagePictures)) {
          const std::string when = "after set " + std::to_string(marks[nextMark]);
          PrintCounts(when.c_str(), pictavo::testing::CountProcess());
          ++nextMark;
        }
        return done;
      },
      std::chrono::minutes(10));
  if (!ended) {
    std::fprintf(stderr, "program_bench: the page was not saved within 10 minutes\n");
    return 1;
  }
  const double ms = Ms(Clock::now() - start);
  const double cpuMs = ThreadCpuMs() - cpuStart;
  if (!CountsRight(downloads.Counts(), kPageSets, kPageSets * kPagePictures)) return 1;
  if (queueWindow) {
    // The window's last news comes at most kQueueNewsSpacing after the end.
    const HWND list = GetDlgItem(window.Queue().Window().Window(), kQueueListId);
    if (!window.Queue().Window().IsOpen() || !list ||
        !pictavo::testing::PumpUntil([&] { return ListView_GetItemCount(list) == kPageSets; })) {
      std::fprintf(stderr, "program_bench: the queue window does not list the page's %d sets\n", kPageSets);
      return 1;
    }
  }
  std::printf("page-%d %.0f ms (%d at once%s), window's thread %.0f ms CPU\n", kPageSets * kPagePictures, ms,
              downloads.Parallel(), queueWindow ? ", queue window open" : "", cpuMs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool counting = false;
  bool queueWindow = false;
  bool known = argc >= 6;
  for (int i = 6; i < argc; ++i) {
    if (std::strcmp(argv[i], "--counts") == 0) {
      counting = true;
    } else if (std::strcmp(argv[i], "--queue-window") == 0) {
      queueWindow = true;
    } else {
      known = false;
    }
  }
  const std::string road = argc >= 6 ? argv[4] : "";
  const int parallel = argc >= 6 ? std::atoi(argv[5]) : 0;
  if (!known || (road != "set" && road != "page") || (road == "set" && (counting || queueWindow)) ||
      (parallel != 1 && parallel != 2 && parallel != 4 && parallel != 8)) {
    std::fprintf(stderr,
                 "usage: program_bench ORIGIN PROGRAM_DIRECTORY SETTINGS_DIRECTORY set|page 1|2|4|8 "
                 "[--counts] [--queue-window]\n");
    return 2;
  }
  InitDrawingResources();
  InitUiTasks();
  DownloadTask task;
  TransferService transfer;
  MainWindowSetup setup;
  setup.origin = argv[1];
  setup.programDirectory = GbkToWide(argv[2]);
  setup.systemDirectory = GbkToWide(argv[3]);
  setup.installSkinLibrary = false;
  setup.addTrayIcon = false;
  MainWindow window(setup, transfer, task);
  // Without a display (no DISPLAY, or one Wine cannot open) there is no window and no page.
  if (!window.Window() || window.CategoryPages().size() < 7) {
    std::fprintf(stderr,
                 "program_bench: no main window was made; it needs a display (run it through bench/app/run.sh, "
                 "which starts an Xvfb)\n");
    return 1;
  }
  ShowWindow(window.Window(), SW_SHOW);
  window.DownloadsOf().SetParallel(parallel);

  // 卡通头像: its first set is the 100-picture one, and its first page lists 20 sets.
  CategoryPage& page = *window.CategoryPages()[6];
  const int result = road == "set" ? SaveSet(window, page) : SavePage(window, page, counting, queueWindow);
  window.DownloadsOf().Shutdown();
  return result;
}
