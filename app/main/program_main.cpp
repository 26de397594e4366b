// Pictavo's start: the global objects in their order, the drawing resources, the main
// window and the message loop; at the end the clean-up in its order.

#include <windows.h>

#include <chrono>
#include <memory>

#include "app/download/downloads.h"
#include "app/main/main_window.h"
#include "app/ui/ui_task.h"
#include "frame/object/comet_frame.h"
#include "frame/resources/drawing_resources.h"
#include "pictavo/site_origin.h"
#include "web/transfer/download_task.h"
#include "web/transfer/transfer_service.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace pictavo;
  // The frame object, the task record with its defaults and the transfer service, then
  // the frame's shared GDI record and picture holder (made by their first use).
  TheCometFrame();
  auto task = std::make_unique<DownloadTask>();
  auto transfer = std::make_unique<TransferService>();
  TheSharedGdi();
  InitDrawingResources();
  InitUiTasks();

  MainWindowSetup setup;
  setup.origin = kSiteOrigin;
  auto window = std::make_unique<MainWindow>(std::move(setup), *transfer, *task);
  if (!window->Window()) return 1;
  ShowWindow(window->Window(), SW_SHOW);
  UpdateWindow(window->Window());

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  // Fetches still under way have seen the stop mark; a slow one is not waited for long:
  // whatever it brings back is dropped, and the process ends around it.
  window->Browser().Stop(std::chrono::milliseconds(200));
  // A running batch stops at once; the transfer service goes before the handler it calls.
  window->DownloadsOf().Shutdown();
  transfer.reset();
  window.reset();
  task.reset();
  ShutdownUiTasks();
  return 0;
}
