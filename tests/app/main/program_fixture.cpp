/*
 * Starts and stops the main window inside the test process and drives it through window messages.
 * SetUp makes the task and the transfer service, StartProgram builds the window on references to
 * both, and TearDown therefore ends the window before it drops the service. Posted messages wait
 * until PumpUntil or PumpFor dispatches them. The other helpers fill a category page, press its
 * controls and read texts back.
 */
#include "tests/app/main/program_fixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <commctrl.h>

#include "app/download/downloads.h"
#include "app/pages/control_text.h"
#include "base/gbk_wide.h"
#include "base/ui_task.h"
#include "frame/comet_frame.h"
#include "frame/object/frame_table.h"
#include "frame/resources/drawing_resources.h"

namespace pictavo::testing {
namespace {

// Drawing resources and the UI task window live for the whole test program, as they
// live for the whole run of the program.
class ProgramEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    InitDrawingResources();
    InitUiTasks();
  }
  void TearDown() override { ShutdownUiTasks(); }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. The static
// initialiser registers it before main runs the tests.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ProgramEnvironment);

}  // namespace

// Takes the first free name made of the process id and a running number, such as 4711-1, then
// 4711-2 if the first exists. After another error path_ still holds the name, though no folder was
// created.
TempFolder::TempFolder(const std::wstring& stem) {
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  static int counter = 0;
  for (;;) {
    path_ = std::wstring(base) + L"pictavo-test " + stem + L" " + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      // Wine creates such names only under a generated UTF-8 locale (scripts/setup makes them).
      ADD_FAILURE() << "cannot create the test folder: error " << GetLastError();
      break;
    }
  }
}

TempFolder::~TempFolder() { RemoveTree(path_); }

// A condition that already holds returns without pumping. Otherwise each round empties the queue
// before done is asked again; at the time limit done gets one last call, and a WM_QUIT ends the
// wait early.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // PeekMessageW has already taken the message out of the queue. Posted again, it also cuts
        // later pumps short until StopProgram removes it.
        PostQuitMessage(static_cast<int>(message.wParam));  // leave it for the test to see
        return done();
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Sleeps until input comes, but 10 ms at most, as done may depend on another thread's work
    // that sends no message here.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void PumpFor(std::chrono::milliseconds time) {
  PumpUntil([] { return false; }, time);
}

std::string DemoSiteOrigin() {
  const char* origin = std::getenv("PICTAVO_DEMO_SITE");
  if (!origin || !*origin) {
    ADD_FAILURE() << "PICTAVO_DEMO_SITE is not set: run the tests through scripts/test";
    return "http://127.0.0.1:1";
  }
  return origin;
}

std::wstring WindowText(HWND window) { return WindowTextOf(window); }

std::wstring ListViewCell(HWND list, int row, int column) { return ListViewCellText(list, row, column); }

std::wstring ListBoxItem(HWND list, int index) { return ListBoxItemText(list, index); }

void ProgramTest::SetUp() {
  task = std::make_unique<DownloadTask>();
  transfer = std::make_unique<TransferService>();
}

void ProgramTest::TearDown() {
  StopProgram();
  transfer.reset();
  // Let the queued UI tasks of this test run out before the next one starts.
  PumpFor(std::chrono::milliseconds(50));
}

void ProgramTest::StartProgram(const std::function<void(MainWindowSetup&)>& configure) {
  MainWindowSetup setup;
  setup.systemDirectory = systemDirectory.Path();
  setup.programDirectory = programDirectory.Path();
  setup.origin = "http://127.0.0.1:1";
  setup.installSkinLibrary = false;
  // Without a notification area host under Xvfb, Wine spends seconds on every tray call;
  // the tests that are about the tray icon turn it on.
  setup.addTrayIcon = false;
  // Runs after the defaults above, so a test can override them. The default argument is an empty
  // function, and calling that would throw.
  if (configure) configure(setup);
  window = std::make_unique<MainWindow>(std::move(setup), *transfer, *task);
  ASSERT_NE(window->Window(), nullptr);
  ShowWindow(window->Window(), SW_SHOW);
  PumpFor(std::chrono::milliseconds(30));
}

void ProgramTest::StartOnDemoSite() {
  origin = DemoSiteOrigin();
  StartProgram([&](MainWindowSetup& setup) { setup.origin = origin; });
}

int ProgramTest::Rows(CategoryPage& page) { return ListView_GetItemCount(page.SetList()); }

namespace {
constexpr char kUnansweredSetPage[] = "http://127.0.0.1:9/s.html";
}  // namespace

void ProgramTest::OpenSetOn(CategoryPage& page, const std::wstring& title, const std::vector<std::string>& pictures,
                            const std::string& setAddress) {
  const std::string address = setAddress.empty() ? kUnansweredSetPage : setAddress;
  window->Active().StartListing(page.Window(), "http://x/");
  page.SetListedSets({{WideToGbk(title), address}});
  // Selected but not focused, so that no set view starts and replaces the record.
  ListView_SetItemState(page.SetList(), 0, LVIS_SELECTED, LVIS_SELECTED);
  // FinishSetView takes the number handed out here, which ties the pictures to the view just
  // started.
  const auto generation = window->Active().StartSetView(page.Window(), WideToGbk(title), address);
  window->Active().FinishSetView(generation, pictures);
  std::vector<std::wstring> items;
  for (const std::string& picture : pictures) items.push_back(GbkToWide(picture));
  page.SetPictures(items);
}

void ProgramTest::StartSet(CategoryPage& page, const std::wstring& title, const std::vector<std::string>& pictures,
                           const std::string& setAddress) {
  OpenSetOn(page, title, pictures, setAddress);
  Click(page.DownloadButton());
}

void ProgramTest::FocusRow(CategoryPage& page, int row) {
  ListView_SetItemState(page.SetList(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Does nothing without a window, so TearDown may call it after a test has already stopped the
// program.
void ProgramTest::StopProgram() {
  if (!window) return;
  window->DownloadsOf().Shutdown();
  window.reset();
  // A leftover WM_QUIT would make the next PumpUntil give up early.
  MSG quit;
  while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

// SendMessageW returns after the button has handled the click, so a test can check the result
// right away.
void ProgramTest::Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

// Looks the record up anew at each call. Without a record or status item the text is empty, so a
// waiting test just sees no match yet.
std::string ProgramTest::StatusText() {
  FrameRecord* record = LookupRecord(window->Window());
  if (!record) return {};
  FrameItem* status = record->Item(record->statusItem);
  return status ? status->text : std::string();
}

}  // namespace pictavo::testing
