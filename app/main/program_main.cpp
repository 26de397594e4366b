// Pictavo's start: the global objects in their order, the drawing resources, the main
// window and the message loop; at the end the clean-up in its order.

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/download/downloads.h"
#include "app/main/main_window.h"
#include "app/main/single_instance.h"
#include "app/site/site_argument.h"
#include "base/ui_task.h"
#include "frame/comet_frame.h"
#include "frame/resources/drawing_resources.h"
#include "pictavo/site_origin.h"
#include "base/gdi_handles.h"
#include "base/utf8_wide.h"
#include "web/transfer/engine/download_task.h"
#include "web/transfer/engine/transfer_service.h"

namespace {

// The arguments after the program's name, as UTF-8 (a value that is no origin may hold
// anything; it is only shown back).
std::vector<std::string> Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  const pictavo::LocalMemory<LPWSTR*> list(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!list) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(pictavo::WideToUtf8(list.get()[i]));
  return arguments;
}

void ShowBadSite(const std::string& value) {
  std::wstring text =
      L"--site 需要一个站点地址，形式为 http[s]://host[:port]（例如 http://127.0.0.1:8931）。\n"
      L"--site expects an origin of the form http[s]://host[:port], e.g. http://127.0.0.1:8931.";
  if (!value.empty()) text += L"\n\n" + pictavo::Utf8ToWide(value);
  MessageBoxW(nullptr, text.c_str(), L"Pictavo", MB_OK | MB_ICONERROR);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace pictavo;
  // "--site" names the avatar site for this run; a value that is no origin ends the
  // program before anything else starts.
  const SiteChoice site = SiteChoiceOf(Arguments());
  if (site.bad) {
    ShowBadSite(site.badValue);
    return 2;
  }
  // One program per program folder: a second start shows the running one and ends.
  ProgramFolderClaim folderClaim;
  if (!folderClaim.Claim(ProgramFolderOfThisProcess())) return 0;
  // The frame object, the task record with its defaults and the transfer service, then
  // the frame's shared GDI record and picture holder (made by their first use).
  TheCometFrame();
  auto task = std::make_unique<DownloadTask>();
  auto transfer = std::make_unique<TransferService>();
  TheSharedGdi();
  InitDrawingResources();
  InitUiTasks();

  MainWindowSetup setup;
  setup.origin = site.origin.value_or(kSiteOrigin);
  auto window = std::make_unique<MainWindow>(std::move(setup), *transfer, *task);
  if (!window->Window()) return 1;
  folderClaim.ShowOnSecondStart(window->Window());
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
  window->CategoryDownloadOf().Shutdown(std::chrono::milliseconds(200));
  // A running batch stops at once; every picture in flight is cut and its end taken (a
  // picture already whole is on record) before the services go, the program's own one
  // before the handler it calls.
  window->DownloadsOf().Shutdown();
  transfer.reset();
  window.reset();
  task.reset();
  ShutdownUiTasks();
  return 0;
}
