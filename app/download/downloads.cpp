#include "app/download/downloads.h"

#include <system_error>

#include "app/download/folder_name.h"
#include "app/download/picture_path.h"
#include "app/pages/category_page.h"
#include "base/gbk_wide.h"
#include "base/long_path.h"
#include "base/ui_task.h"
#include "base/utf8_wide.h"
#include "web/transfer/download_task.h"
#include "web/transfer/transfer_service.h"

namespace pictavo {
namespace {

// The transfer service calls a plain routine; it reaches the one Downloads through this.
// The handler runs under the lock, so that a Downloads that goes away waits for a handler
// still inside it.
std::mutex g_downloadsLock;
Downloads* g_downloads = nullptr;

// Shorter names to fall back on when the fitted one cannot be made: a file system may
// count a name's bytes rather than its characters (255 bytes are 85 Chinese characters in
// UTF-8, as under Wine on Linux).
constexpr long long kFallbackFolderNames[] = {80, static_cast<long long>(kShortestFittedFolderName)};

}  // namespace

// One batch: what it saves, where, and the page whose button started it. Written on the
// UI thread before the sequencer starts; afterwards only `stop` and the counts change.
struct Downloads::Batch {
  std::vector<std::string> pictures;
  std::wstring folder;  // the set's folder, made from its title
  PageWindow page = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<int> saved{0};
  std::atomic<int> failed{0};  // ended without a file, or refused by the service
};

Downloads::Downloads(DownloadsSetup setup, TransferService& transfer, DownloadTask& task,
                     std::shared_ptr<ActivePage> active)
    : setup_(std::move(setup)), transfer_(transfer), task_(task), active_(std::move(active)) {
  std::lock_guard lock(g_downloadsLock);
  g_downloads = this;
}

Downloads::~Downloads() {
  Shutdown();
  std::lock_guard lock(g_downloadsLock);
  if (g_downloads == this) g_downloads = nullptr;
}

void Downloads::SetStatus(const std::wstring& text) {
  // Under the lock, so that a held-back count shown by the sequencer cannot overtake it.
  std::lock_guard lock(mutex_);
  SetStatusLocked(text);
}

void Downloads::SetStatusLocked(const std::wstring& text) {
  heldCount_.clear();
  lastShown_ = std::chrono::steady_clock::now();
  if (setup_.setStatus) setup_.setStatus(WideToGbk(text));
}

void Downloads::ShowCountLocked(const std::shared_ptr<Batch>& batch, const std::wstring& text) {
  // Only a running batch's sequencer is there to show it later.
  if (batch && !batch->stop && batch_ == batch && std::chrono::steady_clock::now() - lastShown_ < setup_.countSpacing) {
    heldCount_ = text;
    return;
  }
  SetStatusLocked(text);
}

void Downloads::WaitShowingCounts(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done) {
  while (!done()) {
    if (heldCount_.empty()) {
      taskEnded_.wait(lock);
      continue;
    }
    if (taskEnded_.wait_until(lock, lastShown_ + setup_.countSpacing, done)) break;
    ShowHeldCount();
  }
}

void Downloads::ShowHeldCount() {
  if (heldCount_.empty()) return;
  lastShown_ = std::chrono::steady_clock::now();
  if (setup_.setStatus) setup_.setStatus(WideToGbk(heldCount_));
  heldCount_.clear();
}

int Downloads::OnTransferEvent(int code, intptr_t, intptr_t value1, intptr_t value2, intptr_t task) {
  std::lock_guard lock(g_downloadsLock);
  Downloads* downloads = g_downloads;
  if (!downloads) return 0;
  if (code == kEventTaskEnded) downloads->OnTaskEnded(task, value2 == kTaskSaved);
  if (code == kEventRetrying) downloads->OnRetrying(task, value1);
  return 0;  // the default everywhere: an existing file is kept and the new one renamed
}

void Downloads::OnTaskEnded(intptr_t taskKey, bool saved) {
  {
    // Counted and told before the task is let go, under the lock the sequencer waits with:
    // once it sees the task ended, the counts are final and this status is out, so its
    // "提示：下载已完成！" can neither miss a failure nor be followed by a count.
    std::lock_guard lock(mutex_);
    if (taskKey == 0 || taskKey != taskKey_) return;  // not the task we wait for
    const std::shared_ptr<Batch> batch = std::move(taskBatch_);
    taskBatch_ = nullptr;
    taskKey_ = 0;
    const bool otherBatchRunning = batch_ != nullptr && batch_ != batch;
    if (!saved) {
      if (batch) {
        ++batch->failed;
        // A stopped batch's picture that was cancelled or failed: the line said it was being
        // retried, and nothing will follow to say otherwise.
        if (batch->stop && !otherBatchRunning) SetStatusLocked(L"提示：已下载" + std::to_wstring(batch->saved.load()) + L"张");
      } else if (!otherBatchRunning) {
        SetStatusLocked(L"提示：下载失败");
      }
    } else if (!otherBatchRunning) {
      // A stopped batch's last picture, or a single one, must not write over a newer
      // batch's count.
      const int count = batch ? ++batch->saved : 1;
      finishedCount_ = count;
      ShowCountLocked(batch, L"提示：已下载" + std::to_wstring(count) + L"张");
    }
  }
  taskEnded_.notify_all();
}

void Downloads::OnRetrying(intptr_t taskKey, intptr_t tries) {
  std::wstring status;
  {
    std::lock_guard lock(mutex_);
    if (taskKey == 0 || taskKey != taskKey_) return;
    if (taskBatch_ && (taskBatch_->stop || taskBatch_ != batch_)) return;  // being cancelled
    if (!taskBatch_ && batch_) return;  // a batch owns the status line
    status = taskBatch_ ? L"提示：第" + std::to_wstring(taskPosition_) + L"张连接失败，正在第" +
                              std::to_wstring(tries) + L"次重试…"
                        : L"提示：连接失败，正在第" + std::to_wstring(tries) + L"次重试…";
  }
  SetStatus(status);
}

void Downloads::Shutdown() {
  StopBatch();
  if (sequencer_.joinable()) sequencer_.join();
}

bool Downloads::BatchRunning() const {
  std::lock_guard lock(mutex_);
  return batch_ != nullptr;
}

int Downloads::FileNumber() const {
  std::lock_guard lock(mutex_);
  return fileNumber_;
}

void Downloads::OnDownloadButton(CategoryPage& page) {
  using Caption = CategoryPage::DownloadCaption;
  if (page.DownloadButtonCaption() == Caption::kStart) {
    if (BatchRunning()) return;              // one batch at a time; the running one goes on
    if (!StartBatch(page.Window())) return;  // it said why
    page.SetDownloadButtonCaption(Caption::kStop);
  } else {
    page.SetDownloadButtonCaption(Caption::kStart);
    StopBatch();
  }
}

bool Downloads::StartBatch(PageWindow clicked) {
  // Only the set whose page has arrived: its title, folder and pictures belong together.
  const std::optional<OpenSet> set = active_->CurrentSet();
  if (!set) {
    SetStatus(L"提示：请先选择一个套图！");
    return false;
  }
  if (set->state == OpenSet::State::kLoading) {
    SetStatus(L"提示：套图还在获取中，请稍候再下载！");
    return false;
  }
  if (set->state == OpenSet::State::kFailed) {
    SetStatus(L"提示：套图获取失败，请重新选择！");
    return false;
  }

  auto batch = std::make_shared<Batch>();
  batch->page = clicked;
  batch->pictures = set->pictures;
  // An empty set makes no folder; it ends at once as any batch does.
  if (!batch->pictures.empty()) {
    std::optional<std::wstring> folder = MakeSetFolder(BatchFolderName(set->title));
    if (!folder) {
      SetStatus(L"提示：无法创建文件夹，下载失败！");
      return false;
    }
    batch->folder = std::move(*folder);
  }

  finishedCount_ = 0;
  if (sequencer_.joinable()) sequencer_.join();  // a finished or stopped one: it ends at once
  intptr_t single = 0;
  {
    std::lock_guard lock(mutex_);
    batch_ = batch;
    if (!taskBatch_) single = taskKey_;
  }
  // A single picture that receives nothing would keep the set waiting behind it; one
  // that is arriving finishes first.
  if (single != 0) transfer_.Cancel(single);
  try {
    sequencer_ = std::thread([this, batch] { RunSequencer(batch); });
  } catch (const std::system_error&) {
    // Called from a window procedure: no exception may leave it. The button keeps its caption.
    {
      std::lock_guard lock(mutex_);
      batch_ = nullptr;
    }
    SetStatus(L"提示：无法启动下载，请稍后再试！");
    return false;
  }
  return true;
}

void Downloads::StopBatch() {
  std::shared_ptr<Batch> batch;
  {
    std::lock_guard lock(mutex_);
    batch = std::move(batch_);
    batch_ = nullptr;
  }
  if (!batch) return;
  {
    std::lock_guard lock(taskMutex_);  // no task of this batch is added after this
    batch->stop = true;
  }
  intptr_t inFlight = 0;
  {
    // Taken after the mark is up, so a sequencer about to wait either sees the mark or is
    // woken below.
    std::lock_guard lock(mutex_);
    if (taskBatch_ == batch) inFlight = taskKey_;
  }
  // A picture that waits for a dead host would hold the service for an hour: it goes.
  if (inFlight != 0) transfer_.Cancel(inFlight);
  taskEnded_.notify_all();
}

void Downloads::RunSequencer(const std::shared_ptr<Batch>& batch) {
  try {
    SaveBatch(batch);
  } catch (const std::exception&) {
    // Out of memory or threads: the batch ends and says so rather than taking the program.
    std::lock_guard lock(taskMutex_);
    if (!batch->stop) SetStatus(L"提示：下载失败");
    return;
  }
}

void Downloads::SaveBatch(const std::shared_ptr<Batch>& batch) {
  int position = 0;
  for (const std::string& picture : batch->pictures) {
    ++position;
    {
      // A single picture or the stopped batch's last one may still be on its way; its
      // end event says when the service is free.
      std::unique_lock lock(mutex_);
      WaitShowingCounts(lock, [&] { return batch->stop || taskKey_ == 0; });
      if (batch->stop) {
        ShowHeldCount();  // a stopped batch's last count stays true
        return;
      }
      taskPosition_ = position;
    }
    // The service refuses some addresses (empty, not "http://") and then never reports
    // an end: such a picture is skipped rather than waited for.
    if (!AddPictureTask(picture, batch->folder, batch)) {
      if (!batch->stop) ++batch->failed;
      continue;
    }
    std::unique_lock lock(mutex_);
    WaitShowingCounts(lock, [&] { return batch->stop || taskBatch_ != batch; });
    if (batch->stop) {
      ShowHeldCount();
      return;
    }
  }
  {
    // A stop that lands after the last picture ended but before this message still wins:
    // StopBatch raises the mark under this lock, so the message goes out only for a batch
    // that was not stopped first.
    std::lock_guard lock(taskMutex_);
    if (batch->stop) {
      std::lock_guard countLock(mutex_);
      ShowHeldCount();  // a stopped batch's last count stays true
      return;
    }
    const int failed = batch->failed.load();
    std::wstring status = L"提示：下载已完成！";
    if (failed > 0) status += std::to_wstring(failed) + L"张下载失败";
    SetStatus(status);
  }
  PostUiTask([this, batch] {
    {
      std::lock_guard lock(mutex_);
      if (batch_ != batch) return;  // stopped meanwhile
      batch_ = nullptr;
    }
    if (CategoryPage* page = CategoryPage::FromWindow(batch->page)) {
      page->SetDownloadButtonCaption(CategoryPage::DownloadCaption::kStart);
    }
  });
}

void Downloads::OnDownloadOne(CategoryPage& page) {
  if (BatchRunning()) return;  // the batch owns the task record and the count until it ends
  const std::optional<int> index = page.SelectedPictureIndex();
  if (!index) return;  // no picture selected
  // The list shows the open set's pictures only once its page has arrived.
  const std::optional<OpenSet> set = active_->CurrentSet();
  if (!set || set->state != OpenSet::State::kArrived || set->page != page.Window() ||
      static_cast<size_t>(*index) >= set->pictures.size()) {
    return;
  }
  bool busy = false;
  {
    std::lock_guard lock(mutex_);
    busy = taskKey_ != 0;
  }
  if (busy) {
    SetStatus(L"提示：正在下载，请稍后再试！");
    return;
  }
  // "下载" names the folder after the whole title, as it always has.
  const std::optional<std::wstring> folder = MakeSetFolder(set->title);
  if (!folder) {
    SetStatus(L"提示：无法创建文件夹，下载失败！");
    return;
  }
  finishedCount_ = 0;
  if (!AddPictureTask(set->pictures[static_cast<size_t>(*index)], *folder, nullptr)) {
    SetStatus(L"提示：下载失败");
  }
}

bool Downloads::AddPictureTask(const std::string& address, const std::wstring& folder,
                               const std::shared_ptr<Batch>& batch) {
  std::lock_guard lock(taskMutex_);
  if (batch && batch->stop) return false;  // a stop that came while the sequencer was on its way here
  std::lock_guard countLock(mutex_);
  const int number = ++fileNumber_;
  UsePictureDownloadValues(task_);
  task_.url = address;
  task_.localPath = WideToUtf8(PictureFilePath(folder, number));  // the record carries paths as UTF-8
  task_.eventCallback = &Downloads::OnTransferEvent;
  intptr_t key = 0;
  // mutex_ is held: the end event, which takes it, cannot be handled before the key is kept.
  if (!transfer_.AddTask(task_, &key)) return false;
  taskKey_ = key;
  taskBatch_ = batch;
  return true;
}

std::optional<std::wstring> Downloads::MakeSetFolder(const std::string& gbkName) const {
  auto make = [](const std::wstring& folder) {
    const std::wstring path = LongPathForm(folder);
    if (CreateDirectoryW(path.c_str(), nullptr)) return true;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  };
  std::wstring folder = SetFolderPath(setup_.programDirectory, gbkName);
  if (make(folder)) return folder;
  for (const long long characters : kFallbackFolderNames) {
    folder = SetFolderPath(setup_.programDirectory, FitFolderName(gbkName, characters));
    if (make(folder)) return folder;
  }
  return std::nullopt;
}

}  // namespace pictavo
