#include "app/main/main_window.h"

#include <commdlg.h>
#include <windowsx.h>

#include <variant>

#include "app/download/download_archive.h"
#include "app/download/downloads.h"
#include "app/main/program_pictures.h"
#include "app/main/single_instance.h"
#include "app/settings/background_choice.h"
#include "app/settings/download_settings.h"
#include "app/settings/skin_settings_file.h"
#include "app/skin_library/skin_library_installer.h"
#include "app/system_directory/system_directory.h"
#include "frame/comet_frame.h"
#include "web/request/web_fetch.h"
#include "base/gbk_wide.h"
#include "base/whole_file.h"

namespace pictavo {
namespace {

constexpr wchar_t kCaption[] = L"Pictavo [Brumek专版  由Sarnet小组_By:Ondrel开发]";
constexpr wchar_t kNotice[] = L"公告：          Brumek综合社区专版[BY：Sarnet组_Ondrel  QQ：4827163950]";
constexpr wchar_t kTrayTip[] = L"Ondrel";

// The tray icon reports its mouse messages with this private message.
constexpr UINT kTrayMessage = WM_APP + 0x30;

// The one main window, for the frame's help handler, which is a plain function.
MainWindow* g_mainWindow = nullptr;

struct Category {
  const wchar_t* title;
  const char* path;
};
constexpr Category kCategories[] = {
    {L"全部头像", "/qqtouxiang/"},        {L"女生头像", "/qqtouxiang/nvsheng/"}, {L"男生头像", "/qqtouxiang/nansheng/"},
    {L"情侣头像", "/qqtouxiang/aiqing/"}, {L"欧美头像", "/qqtouxiang/oumei/"},   {L"文字头像", "/qqtouxiang/wenzi/"},
    {L"卡通头像", "/qqtouxiang/katong/"},
};
constexpr wchar_t kAboutTitle[] = L"关于作者";

// The frame takes the picture as bytes, read here through the wide path, so that a
// picture in a folder of any name loads.
bool ShowPictureFile(const std::wstring& path) {
  if (path.empty()) return false;
  const std::optional<Bytes> bytes = ReadWholeFile(path, kLargestPictureFile);
  return bytes && TheCometFrame().SetSkinImage(*bytes);
}

std::wstring ShowOpenPictureDialog(HWND owner) {
  wchar_t file[MAX_PATH * 4] = {};
  // "jpg图片(.jpg)|*.jpg|bmp文件(.bmp)|*.bmp", in the dialog's own form.
  static const wchar_t kFilter[] = L"jpg图片(.jpg)\0*.jpg\0bmp文件(.bmp)\0*.bmp\0";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = kFilter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = sizeof(file) / sizeof(file[0]);
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
  return GetOpenFileNameW(&dialog) ? std::wstring(file) : std::wstring();
}

}  // namespace

const std::vector<std::string>& MainWindow::PageTitles() {
  static const std::vector<std::string> titles = [] {
    std::vector<std::string> all;
    for (const Category& category : kCategories) all.push_back(WideToGbk(category.title));
    all.push_back(WideToGbk(kAboutTitle));
    return all;
  }();
  return titles;
}

MainWindow::MainWindow(MainWindowSetup setup, TransferService& transfer, DownloadTask& task)
    : setup_(std::move(setup)), transfer_(transfer), task_(task), activePage_(std::make_shared<ActivePage>()) {
  if (setup_.systemDirectory.empty()) setup_.systemDirectory = SystemDirectory();
  if (setup_.programDirectory.empty()) setup_.programDirectory = ProgramFolderOfThisProcess();
  if (!setup_.browser.fetchText) setup_.browser.fetchText = [](const std::string& url) { return WebFetchPage(url); };
  if (!setup_.browser.fetchBytes) {
    setup_.browser.fetchBytes = [](const std::string& url) { return WebFetchPageBytes(url); };
  }
  if (!setup_.chooseBackgroundFile) setup_.chooseBackgroundFile = ShowOpenPictureDialog;
  if (setup_.browser.origin.empty()) setup_.browser.origin = setup_.origin;

  if (!Create(0, kCaption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 50, 50, 529, 473)) return;
  g_mainWindow = this;
  taskbarCreatedMessage_ = RegisterWindowMessageW(L"TaskbarCreated");
  OnCreated();
}

MainWindow::~MainWindow() {
  if (queue_) {
    queue_->Close();
    queue_->SetTray(nullptr);
  }
  if (browser_) browser_->Stop(std::chrono::milliseconds(0));
  if (categoryDownload_) categoryDownload_->Stop();
  if (downloads_) downloads_->StopBatch();
  tray_.reset();
  // The window goes before the pages: they are its children once added, and go down with
  // it while their objects still answer. Untied first, so its WM_DESTROY ends no message
  // loop.
  Destroy();
  if (g_mainWindow == this) g_mainWindow = nullptr;
}

void MainWindow::OnCreated() {
  CometFrame& frame = TheCometFrame();
  // Unused start-up memory goes back to the system.
  SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
  // The skin library, written once into the system directory and loaded from there.
  if (setup_.installSkinLibrary) InstallSkinLibrary(window_, skinLibrary_, setup_.systemDirectory);
  // The frame takes the window over.
  FrameOptions options;
  options.minimizeBox = true;
  options.maximizeBox = true;
  options.helpButton = true;
  frame.Attach(window_, options);

  // The pages, as owner-less windows, their events tied to browsing and downloading.
  BrowserServices services = setup_.browser;
  const HWND mainWindow = window_;
  services.setStatus = [mainWindow](const std::string& text) { TheCometFrame().SetStatusText(mainWindow, text); };
  browser_ = std::make_unique<CategoryBrowser>(services, activePage_);
  DownloadsSetup downloadsSetup;
  downloadsSetup.programDirectory = setup_.programDirectory;
  downloadsSetup.setStatus = services.setStatus;
  downloadsSetup.countSpacing = setup_.statusCountSpacing;
  downloadsSetup.fetchText = services.fetchText;
  downloadsSetup.makeService = setup_.makeTransferService;
  downloadsSetup.hostWaits = setup_.hostWaits;
  queue_ = std::make_shared<QueueController>(window_, LoadIconW(GetModuleHandleW(nullptr), L"DEFAULT_ICON"), nullptr,
                                             setup_.openFolder);
  const std::weak_ptr<QueueController> queueNews = queue_;
  downloadsSetup.queueChanged = [queueNews] { QueueController::OnQueueChanged(queueNews); };
  downloadsSetup.queueEnded = [queueNews](const QueueEnded& end) { QueueController::OnQueueEnded(queueNews, end); };
  // The record of saved pictures lives with them, beside the program; an earlier version
  // kept it beside the settings. It is read in the background.
  archive_ = std::make_shared<DownloadArchive>(setup_.programDirectory, setup_.systemDirectory);
  downloadsSetup.archive = archive_;
  downloadsSetup.pagesReleased = &PageDownloads::ReleasePages;
  downloads_ = std::make_unique<Downloads>(std::move(downloadsSetup), transfer_, task_);
  pageDownloads_ = std::make_unique<PageDownloads>(*downloads_, activePage_);
  queue_->Attach(*downloads_);
  const DownloadSettings downloadSettings = ReadDownloadSettings(setup_.systemDirectory);
  downloads_->SetParallel(downloadSettings.parallel);
  downloads_->SetSkipSaved(downloadSettings.skipSaved);
  CategoryWalkSetup walk;
  walk.fetchText = services.fetchText;
  walk.origin = services.origin;
  walk.spacing = setup_.categoryPageSpacing;
  walk.startThread = services.startThread;
  categoryDownload_ = std::make_unique<CategoryDownload>(std::move(walk), *pageDownloads_, services.setStatus);
  menu_.ShowParallel(downloadSettings.parallel);
  menu_.ShowSkipSaved(downloadSettings.skipSaved);
  CategoryPageEvents events;
  events.fetchClicked = [this](CategoryPage& page) { browser_->OnFetch(page); };
  events.nextClicked = [this](CategoryPage& page) { browser_->OnNextPage(page); };
  events.previousClicked = [this](CategoryPage& page) { browser_->OnPreviousPage(page); };
  events.setRowFocused = [this](CategoryPage& page) { browser_->OnSetRowFocused(page); };
  events.pictureSelected = [this](CategoryPage& page) { browser_->OnPictureSelected(page); };
  events.downloadClicked = [this](CategoryPage& page) {
    // "停止下载" stops the whole queue, and with it a category still being added to it.
    if (page.DownloadButtonCaption() == CategoryPage::DownloadCaption::kStop) categoryDownload_->Stop();
    pageDownloads_->OnDownloadButton(page);
  };
  events.downloadOneChosen = [this](CategoryPage& page) { pageDownloads_->OnDownloadOne(page); };
  events.downloadSetChosen = [this](CategoryPage& page, int row) {
    const CategoryPage::SetListEntry& set = page.ListedSets().at(static_cast<size_t>(row));
    pageDownloads_->QueueSets(page, {QueuedSet{set.title, set.address, std::nullopt, std::nullopt}});
  };
  events.downloadPageChosen = [this](CategoryPage& page) {
    std::vector<QueuedSet> sets;
    for (const CategoryPage::SetListEntry& set : page.ListedSets()) {
      sets.push_back(QueuedSet{set.title, set.address, std::nullopt, std::nullopt});
    }
    pageDownloads_->QueueSets(page, std::move(sets));
  };
  events.downloadCategoryChosen = [this](CategoryPage& page) { categoryDownload_->Start(page); };
  for (const Category& category : kCategories) {
    pages_.push_back(std::make_unique<CategoryPage>(category.title, setup_.origin + category.path, events));
  }
  about_ = std::make_unique<AboutPage>(Bytes(ProgramPicture(ProgramPictureId::About)));

  // The eight pages, in tab order, all with the page icon.
  const ByteView pageIcon = ProgramPicture(ProgramPictureId::PageIcon);
  for (size_t i = 0; i < pages_.size(); ++i) frame.AddPage(window_, PageTitles()[i], pageIcon, pages_[i]->Window());
  frame.AddPage(window_, PageTitles().back(), pageIcon, about_->Window());

  // The help button pops up the main menu.
  frame.SetHelpClickHandler(window_, &MainWindow::OnHelpClicked);
  // The background the user chose last time.
  RestoreBackground(setup_.systemDirectory);
  // The first page shown, on a white face, with the notice in the status line.
  frame.SelectPage(window_, PageTitles().front());
  frame.SetFaceColor(RGB(255, 255, 255));
  frame.SetStatusText(window_, WideToGbk(kNotice));
  // Sets kept from the last run wait for "继续"; the notice gives way to that word.
  if (const std::wstring kept = downloads_->KeptQueueText(); !kept.empty())
    frame.SetStatusText(window_, WideToGbk(kept));
  // The notification-area icon.
  if (setup_.addTrayIcon) {
    tray_ = std::make_unique<TrayIcon>(window_, kTrayMessage, TrayIconHandle(), kTrayTip);
  }
  queue_->SetTray(tray_.get());
}

int32_t MainWindow::OnHelpClicked(int32_t, int32_t, int32_t) {
  if (g_mainWindow) g_mainWindow->menu_.PopUp(g_mainWindow->window_);
  return 0;
}

void MainWindow::DescribeClass(WNDCLASSW& wc) {
  wc.style = CS_DBLCLKS;
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"DEFAULT_ICON");
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_RBUTTONUP:
      menu_.PopUp(window_);
      return 0;
    case WM_LBUTTONUP:
      // A click on the status line while a queue runs opens its window.
      if (queue_ && TheCometFrame().HitsStatusText(window_, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
        queue_->OnStatusClicked();
      }
      return DefWindowProcW(window_, message, wParam, lParam);
    case WM_CLOSE:
      ShowWindow(window_, SW_HIDE);  // the program goes on in the notification area
      return 0;
    case WM_COMMAND:
      if (lParam == 0) RunCommand(LOWORD(wParam));
      return 0;
    case kTrayMessage:
      OnTrayMessage(static_cast<UINT>(lParam));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      if (message == taskbarCreatedMessage_ && taskbarCreatedMessage_ != 0 && tray_) tray_->Readd();
      if (queue_ && queue_->OnWindowMessage(message)) return 0;
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void MainWindow::OnTrayMessage(UINT mouseMessage) {
  if (tray_ && tray_->OnBalloonEvent(mouseMessage)) return;
  switch (mouseMessage) {
    case WM_LBUTTONDBLCLK:
      ShowCentred();
      break;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
      menu_.PopUp(window_);
      break;
    default:
      break;
  }
}

void MainWindow::ShowCentred() {
  // Through the frame: it keeps its own maximised state, which IsZoomed does not see.
  // A window hidden while minimised (closed from the taskbar) is restored too.
  if (IsWindowVisible(window_) || IsIconic(window_)) SendMessageW(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT bounds{};
  GetWindowRect(window_, &bounds);
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
}

void MainWindow::RunCommand(UINT command) {
  switch (command) {
    case kSpringCommand:
    case kSummerCommand:
    case kAutumnCommand:
    case kWinterCommand:
      ChooseBuiltInBackground(command);
      break;
    case kCustomSkinCommand:
      ChooseCustomBackground();
      break;
    case kVisitSiteCommand:
      break;  // "访问官网" does nothing: the program has no site of its own to open
    case kShowWindowCommand:
      // A window minimised before it was closed would come back minimised, off the screen.
      if (IsIconic(window_)) SendMessageW(window_, WM_SYSCOMMAND, SC_RESTORE, 0);
      ShowWindow(window_, SW_SHOW);
      break;
    case kExitCommand:
      Exit();
      break;
    case kSkipSavedCommand:
      ToggleSkipSaved();
      break;
    case kQueueWindowCommand:
      if (queue_) queue_->ShowWindow();
      break;
    default:
      if (const int count = ParallelOfCommand(command)) ChooseParallel(count);
      break;
  }
}

void MainWindow::ChooseBuiltInBackground(UINT command) {
  const BuiltinBackground choice = command == kSpringCommand   ? BuiltinBackground::Spring
                                   : command == kSummerCommand ? BuiltinBackground::Summer
                                   : command == kAutumnCommand ? BuiltinBackground::Autumn
                                                               : BuiltinBackground::Winter;
  TheCometFrame().SetSkinImage(BackgroundPicture(choice));
  WriteStoredBackground(StoredValueFor(choice), setup_.systemDirectory);
}

void MainWindow::ChooseCustomBackground() {
  const std::wstring path = setup_.chooseBackgroundFile(window_);
  if (path.empty()) return;  // cancelled
  ShowPictureFile(path);
  WriteStoredBackground(StoredValueForPath(path), setup_.systemDirectory);  // kept even when it did not load
}

void MainWindow::ChooseParallel(int count) {
  downloads_->SetParallel(count);
  menu_.ShowParallel(count);
  WriteDownloadSettings(DownloadSettings{count, downloads_->SkipSaved()}, setup_.systemDirectory);
}

void MainWindow::ToggleSkipSaved() {
  const bool skip = !downloads_->SkipSaved();
  downloads_->SetSkipSaved(skip);
  menu_.ShowSkipSaved(skip);
  WriteDownloadSettings(DownloadSettings{downloads_->Parallel(), skip}, setup_.systemDirectory);
}

void MainWindow::RestoreBackground(const std::wstring& systemDirectory) {
  const BackgroundChoice choice = ChoiceFromStoredValue(ReadStoredBackground(systemDirectory));
  if (const auto* file = std::get_if<BackgroundFile>(&choice)) {
    ShowPictureFile(PathOfStoredValue(file->path));
  } else {
    TheCometFrame().SetSkinImage(BackgroundPicture(std::get<BuiltinBackground>(choice)));
  }
}

void MainWindow::Exit() {
  // Workers still fetching see the stop mark and show nothing more; none is waited for
  // here, the program's end waits a moment for them.
  if (browser_) browser_->Stop(std::chrono::milliseconds(0));
  if (categoryDownload_) categoryDownload_->Stop();
  if (downloads_) downloads_->StopBatch();
  if (queue_) queue_->Close();
  DestroyWindow(window_);  // WM_DESTROY ends the message loop with exit code 0
}

}  // namespace pictavo
