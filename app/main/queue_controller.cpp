/*
 * Carries the download queue's news from whichever thread reports it to the UI thread, and shows
 * it in the queue window, on the taskbar button and as a notice at the tray icon. Changes are
 * posted as one waiting task at a time; TakeNews then shows the present state or sets a timer for
 * the rest of the spacing. Posted tasks, the timer and the notice's click hold weak references, so
 * none of them keeps the controller alive.
 */
#include "app/main/queue_controller.h"

#include "app/download/downloads.h"
#include "app/main/tray_icon.h"
#include "app/shell/open_folder.h"
#include "base/gbk_wide.h"
#include "base/ui_task.h"
#include "frame/comet_frame.h"

namespace pictavo {
namespace {

// The controller a news timer belongs to: thread timers carry no context of their own.
std::weak_ptr<QueueController> g_timed;

// Takes the address of the controller's pointer, not its value, because the window is built before
// a queue is attached. Each callback reads the pointer when called, so before Attach and after
// Close it gives an empty snapshot or does nothing.
QueueWindowSource SourceFor(Downloads** downloads, const std::function<void(const QueueRow&)>& openFolder) {
  QueueWindowSource source;
  source.snapshot = [downloads] { return *downloads ? (*downloads)->Snapshot() : QueueSnapshot{}; };
  source.pause = [downloads] {
    if (*downloads) (*downloads)->PauseQueue();
  };
  source.resume = [downloads] {
    if (*downloads) (*downloads)->ContinueQueue();
  };
  source.clearFinished = [downloads] {
    if (*downloads) (*downloads)->ClearFinished();
  };
  source.remove = [downloads](uint64_t id) {
    if (*downloads) (*downloads)->RemoveSet(id);
  };
  source.retryFailed = [downloads](uint64_t id) {
    if (*downloads) (*downloads)->RetryFailed(id);
  };
  source.move = [downloads](uint64_t id, int by) {
    if (*downloads) (*downloads)->MoveSet(id, by);
  };
  source.openFolder = openFolder;
  return source;
}

OpenSetFolder ExplorersOwn() {
  return
      [](const std::wstring& folder, const std::wstring& firstFile) { return OpenFolderSelecting(folder, firstFile); };
}

}  // namespace

// openFolder_ and downloads_ are declared before window_, so both are ready when the window gets
// callbacks that refer to them, and both outlast it on destruction.
QueueController::QueueController(HWND mainWindow, HICON icon, TrayIcon* tray, OpenSetFolder openFolder)
    : mainWindow_(mainWindow),
      tray_(tray),
      openFolder_(openFolder ? std::move(openFolder) : ExplorersOwn()),
      window_(mainWindow, icon,
              SourceFor(&downloads_, [this](const QueueRow& row) { OpenFolder(row.folder, row.firstFile); })),
      taskbar_(mainWindow) {}

QueueController::~QueueController() { Close(); }

void QueueController::Attach(Downloads& downloads) {
  downloads_ = &downloads;
  TakeNews();
}

// A news task already posted finds closed_ set, and the window's callbacks find no queue. A second
// call, such as the destructor's, has nothing left to undo.
void QueueController::Close() {
  closed_ = true;
  if (newsTimer_ != 0) KillTimer(nullptr, newsTimer_);
  newsTimer_ = 0;
  downloads_ = nullptr;
}

void QueueController::OnQueueChanged(const std::weak_ptr<QueueController>& controller) {
  const std::shared_ptr<QueueController> alive = controller.lock();
  // One post at a time: news that comes while one waits is taken with it.
  if (!alive || alive->newsPosted_.exchange(true)) return;
  PostUiTask([controller] {
    if (const std::shared_ptr<QueueController> self = controller.lock()) self->TakeNews();
  });
}

void QueueController::OnQueueEnded(const std::weak_ptr<QueueController>& controller, const QueueEnded& end) {
  PostUiTask([controller, end] {
    if (const std::shared_ptr<QueueController> self = controller.lock()) self->ShowEnd(end);
  });
}

void QueueController::TakeNews() {
  // Cleared before the queue is read, so a change that comes during the reading posts a new task
  // instead of being lost.
  newsPosted_ = false;
  if (closed_ || !downloads_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastNews_ < kQueueNewsSpacing) {
    // Taken again once the spacing is up, with whatever came meanwhile.
    if (newsTimer_ == 0) {
      // News 30 ms after the last showing sets the timer for 70 ms. The cast drops fractions, so
      // the lower bound of 1 covers a remainder under a millisecond.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kQueueNewsSpacing - (now - lastNews_));
      g_timed = weak_from_this();
      newsTimer_ = SetTimer(nullptr, 0, static_cast<UINT>(std::max<int64_t>(1, left.count())), &OnNewsTimer);
    }
    return;
  }
  lastNews_ = now;
  window_.Refresh();
  const QueueSummary snapshot = downloads_->Summary();
  const QueueProgress& progress = snapshot.progress;
  if (snapshot.running) {
    // Red from the running queue's first failed picture or set on.
    const bool failed = snapshot.counts.failed > 0 || snapshot.counts.failedSets > 0;
    taskbar_.SetState(failed ? TaskbarState::kError : TaskbarState::kNormal);
    taskbar_.SetProgress(static_cast<uint64_t>(progress.ended), static_cast<uint64_t>(progress.total));
  } else if (snapshot.resumable) {
    taskbar_.SetState(TaskbarState::kPaused);
    taskbar_.SetProgress(static_cast<uint64_t>(progress.ended), static_cast<uint64_t>(progress.total));
  } else {
    taskbar_.SetState(TaskbarState::kNone);
  }
}

void CALLBACK QueueController::OnNewsTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  // A thread timer repeats until it is killed. The check of its number below drops a late message
  // from a timer that Close has already ended.
  KillTimer(nullptr, timer);
  const std::shared_ptr<QueueController> self = g_timed.lock();
  if (!self || self->newsTimer_ != timer) return;
  self->newsTimer_ = 0;
  self->TakeNews();
}

void QueueController::ShowEnd(const QueueEnded& end) {
  if (closed_) return;
  // Brings the window and the taskbar to the end state before the notice; within the spacing it
  // only leaves that to the timer.
  TakeNews();
  if (!tray_) return;
  // One notice for the whole queue; a click opens the last set's folder, or says nothing
  // when it has gone meanwhile.
  const std::wstring text = end.text.rfind(L"提示：", 0) == 0 ? end.text.substr(3) : end.text;
  // The click may come long after this call, so the notice keeps its own copies of the folder and
  // file.
  tray_->ShowBalloon(L"下载队列", text, [self = weak_from_this(), folder = end.lastFolder, file = end.lastFile] {
    if (const std::shared_ptr<QueueController> alive = self.lock(); alive && !folder.empty()) {
      alive->OpenFolder(folder, file);
    }
  });
}

void QueueController::OpenFolder(const std::wstring& folder, const std::wstring& firstFile) {
  const FolderOpened opened = openFolder_(folder, firstFile);
  if (opened == FolderOpened::kFolderGone) {
    TheCometFrame().SetStatusText(mainWindow_, WideToGbk(L"提示：文件夹已不存在"));
  } else if (opened == FolderOpened::kFailed) {
    TheCometFrame().SetStatusText(mainWindow_, WideToGbk(L"提示：无法打开文件夹"));
  }
}

void QueueController::ShowWindow() {
  if (closed_) return;
  window_.Show();
}

// Asks the queue itself, since the window's snapshot is not refreshed while it is hidden.
void QueueController::OnStatusClicked() {
  if (closed_ || !downloads_) return;
  const QueueSummary summary = downloads_->Summary();
  if (summary.running || summary.resumable) window_.Show();
}

bool QueueController::OnWindowMessage(UINT message) { return taskbar_.OnWindowMessage(message); }

}  // namespace pictavo
