#include "app/download/downloads.h"

#include <system_error>

#include "app/download/folder_name.h"
#include "app/download/picture_path.h"
#include "app/pages/category_page.h"
#include "base/gbk_wide.h"
#include "base/ui_task.h"
#include "base/utf8_wide.h"
#include "web/transfer/download_task.h"
#include "web/transfer/transfer_service.h"

namespace pictavo {
namespace {

// The transfer service calls a plain routine; it reaches the one Downloads through this.
std::atomic<Downloads*> g_downloads{nullptr};

}  // namespace

// One batch: what it saves, where, and the page whose button started it. Written on the
// UI thread before the sequencer starts; afterwards only `stop` changes.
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
  g_downloads = this;
}

Downloads::~Downloads() {
  Shutdown();
  Downloads* self = this;
  g_downloads.compare_exchange_strong(self, nullptr);
}

int Downloads::OnTransferEvent(int code, intptr_t, intptr_t, intptr_t value2, intptr_t) {
  if (code == kEventTaskEnded) {
    if (Downloads* downloads = g_downloads.load()) downloads->OnTaskEnded(value2 == kTaskSaved);
  }
  return 0;  // the default everywhere: an existing file is kept and the new one renamed
}

void Downloads::OnTaskEnded(bool saved) {
  std::shared_ptr<Batch> batch;
  bool newerBatchRunning = false;
  {
    std::lock_guard lock(mutex_);
    batch = std::move(taskBatch_);
    taskBatch_ = nullptr;
    newerBatchRunning = batch_ != nullptr && batch_ != batch;
  }
  // A status goes out before the sequencer is woken, so that the last count can never
  // arrive after its "提示：下载已完成！".
  std::wstring status;
  if (!saved) {
    if (batch) {
      ++batch->failed;
    } else {
      status = L"提示：下载失败";
    }
  } else {
    const int count = batch ? ++batch->saved : 1;
    finishedCount_ = count;
    // The stopped batch's last picture must not write over a newer batch's count.
    if (!newerBatchRunning) status = L"提示：已下载" + std::to_wstring(count) + L"张";
  }
  if (!status.empty() && setup_.setStatus) setup_.setStatus(WideToGbk(status));
  {
    std::lock_guard lock(mutex_);
    ++tasksEnded_;
  }
  taskEnded_.notify_all();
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
    if (!StartBatch(page.Window())) return;  // nothing listed yet
    page.SetDownloadButtonCaption(Caption::kStop);
  } else {
    page.SetDownloadButtonCaption(Caption::kStart);
    StopBatch();
  }
}

bool Downloads::StartBatch(PageWindow clicked) {
  const ActivePageSnapshot active = active_->Get();
  if (active.pageNumber < 1) return false;
  // The set open on the page last listed, which need not be the page clicked.
  const CategoryPage* listed = CategoryPage::FromWindow(active.page);

  auto batch = std::make_shared<Batch>();
  batch->page = clicked;
  const std::string title = listed ? WideToGbk(listed->SelectedSetTitle()) : std::string();
  batch->folder = SetFolderPath(setup_.programDirectory, MakeValidFolderName(FolderNameOf(title)));
  if (listed) {
    for (const std::wstring& picture : listed->Pictures()) batch->pictures.push_back(WideToGbk(picture));
  }

  finishedCount_ = 0;
  CreateFolder(batch->folder);
  if (sequencer_.joinable()) sequencer_.join();  // a finished or stopped one: it ends at once
  {
    std::lock_guard lock(mutex_);
    batch_ = batch;
  }
  try {
    sequencer_ = std::thread([this, batch] { RunSequencer(batch); });
  } catch (const std::system_error&) {
    // Called from a window procedure: no exception may leave it. The button keeps its caption.
    {
      std::lock_guard lock(mutex_);
      batch_ = nullptr;
    }
    if (setup_.setStatus) setup_.setStatus(WideToGbk(L"提示：无法启动下载，请稍后再试！"));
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
  taskEnded_.notify_all();
}

void Downloads::RunSequencer(const std::shared_ptr<Batch>& batch) {
  const auto longestWait = std::chrono::milliseconds(setup_.longestWaitMs);
  for (const std::string& picture : batch->pictures) {
    // A single picture or the stopped batch's last one may still be on its way. The
    // service is asked without our lock held: its end event takes that lock.
    long long endedBefore = 0;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        endedBefore = tasksEnded_;
      }
      if (batch->stop) return;
      if (!transfer_.Busy()) break;
      std::unique_lock lock(mutex_);
      taskEnded_.wait_for(lock, longestWait, [&] { return batch->stop || tasksEnded_ != endedBefore; });
    }
    // The service refuses some addresses (empty, not "http://") and then never reports
    // an end: such a picture is skipped rather than waited for.
    if (!AddPictureTask(picture, batch->folder, batch)) {
      if (!batch->stop) ++batch->failed;
      continue;
    }
    std::unique_lock lock(mutex_);
    while (!batch->stop && tasksEnded_ == endedBefore) taskEnded_.wait_for(lock, longestWait);
    if (batch->stop) return;
  }
  {
    // A stop that lands after the last picture ended but before this message still wins:
    // StopBatch raises the mark under this lock, so the message goes out only for a batch
    // that was not stopped first.
    std::lock_guard lock(taskMutex_);
    if (batch->stop) return;
    if (setup_.setStatus) {
      const int failed = batch->failed.load();
      std::wstring status = L"提示：下载已完成！";
      if (failed > 0) status += std::to_wstring(failed) + L"张下载失败";
      setup_.setStatus(WideToGbk(status));
    }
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
  const std::optional<std::wstring> picture = page.SelectedPicture();
  if (!picture) return;  // no picture selected
  finishedCount_ = 0;
  const std::wstring folder =
      SetFolderPath(setup_.programDirectory, MakeValidFolderName(WideToGbk(page.SelectedSetTitle())));
  CreateFolder(folder);
  if (!AddPictureTask(WideToGbk(*picture), folder, nullptr) && setup_.setStatus) {
    setup_.setStatus(WideToGbk(L"提示：下载失败"));
  }
}

bool Downloads::AddPictureTask(const std::string& address, const std::wstring& folder,
                               const std::shared_ptr<Batch>& batch) {
  std::lock_guard lock(taskMutex_);
  if (batch && batch->stop) return false;  // a stop that came while the sequencer was on its way here
  int number = 0;
  {
    std::lock_guard countLock(mutex_);
    number = ++fileNumber_;
    // Only one task runs at a time, so the next end event is this task's.
    taskBatch_ = batch;
  }
  UsePictureDownloadValues(task_);
  task_.url = address;
  task_.localPath = WideToUtf8(PictureFilePath(folder, number));  // the record carries paths as UTF-8
  task_.eventCallback = &Downloads::OnTransferEvent;
  if (transfer_.AddTask(task_)) return true;
  std::lock_guard countLock(mutex_);
  taskBatch_ = nullptr;
  return false;
}

void Downloads::CreateFolder(const std::wstring& folder) const {
  // An empty title gives the program directory itself, which is there already.
  CreateDirectoryW(folder.c_str(), nullptr);
}

}  // namespace pictavo
