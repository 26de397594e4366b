#include "app/download/downloads.h"

#include <algorithm>
#include <system_error>

#include "app/browse/set_page_parser.h"
#include "app/download/download_archive.h"
#include "app/download/folder_name.h"
#include "app/download/picture_path.h"
#include "app/pages/category_page.h"
#include "base/gbk_wide.h"
#include "base/long_path.h"
#include "base/ui_task.h"
#include "base/utf8_wide.h"
#include "web/transfer/engine/download_task.h"
#include "web/transfer/engine/transfer_service.h"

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

// How often a sequencer waiting for a set page looks again, should its wake come just
// before it waited.
constexpr std::chrono::milliseconds kFetchPoll{20};

std::optional<int64_t> FileSize(const std::string& utf8Path) {
  const std::wstring path = Utf8ToWide(utf8Path);
  if (path.empty()) return std::nullopt;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(LongPathForm(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Only a part file the transfer service names ("….part", "….part3") is ever removed or
// continued on the archive's word: a damaged archive must not name other files.
bool IsPartFileName(const std::string& path) {
  const size_t dot = path.rfind(".part");
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return false;
  return std::all_of(path.begin() + static_cast<std::ptrdiff_t>(dot + 5), path.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Below this the transfer service refuses any file; a failure then is the disk's.
constexpr ULONGLONG kNoRoomBelowBytes = 17ull << 20;

bool VolumeNearlyFull(const std::string& utf8Path) {
  std::wstring folder = Utf8ToWide(utf8Path);
  const size_t slash = folder.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return false;
  folder.resize(slash + 1);
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(LongPathForm(folder).c_str(), &available, nullptr, nullptr)) return false;
  return available.QuadPart < kNoRoomBelowBytes;
}

void RemovePartFile(const std::string& utf8Path) {
  const std::wstring path = Utf8ToWide(utf8Path);
  if (!path.empty()) DeleteFileW(LongPathForm(path).c_str());
}

}  // namespace

// One queue: its sets, in order, and what it has done so far. `sets` and `counts` are
// guarded by Downloads::mutex_ (sets grow while it runs); `pages`, the pages whose button
// reads "停止下载" for it, belongs to the UI thread.
struct Downloads::Queue {
  std::vector<QueuedSet> sets;
  QueueCounts counts;
  // Raised by the sequencer, under mutex_, when it has run through: nothing more is added.
  bool closed = false;
  // A picture failed on a volume with no room left: no further picture or set starts,
  // and the queue ends saying why. mutex_.
  bool diskFull = false;
  std::vector<PageWindow> pages;
  std::atomic<bool> stop{false};
};

Downloads::Downloads(DownloadsSetup setup, TransferService& transfer, DownloadTask& task,
                     std::shared_ptr<ActivePage> active)
    : setup_(std::move(setup)), transfer_(transfer), task_(task), active_(std::move(active)) {
  slots_.reserve(kMostPicturesAtOnce);
  slots_.push_back(Slot{});
  slots_.front().service = &transfer_;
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

void Downloads::ShowCountLocked(const std::shared_ptr<Queue>& queue, const std::wstring& text) {
  // Only a running queue's sequencer is there to show it later.
  if (queue && !queue->stop && batch_ == queue && std::chrono::steady_clock::now() - lastShown_ < setup_.countSpacing) {
    heldCount_ = text;
    return;
  }
  SetStatusLocked(text);
}

void Downloads::WaitShowingCounts(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
                                  std::chrono::milliseconds poll) {
  using Clock = std::chrono::steady_clock;
  while (!done()) {
    Clock::time_point until = Clock::time_point::max();
    if (!heldCount_.empty()) until = lastShown_ + setup_.countSpacing;
    if (poll.count() > 0) until = std::min(until, Clock::now() + poll);
    if (until == Clock::time_point::max()) {
      taskEnded_->wait(lock);
      continue;
    }
    if (taskEnded_->wait_until(lock, until, done)) break;
    if (!heldCount_.empty() && Clock::now() >= lastShown_ + setup_.countSpacing) ShowHeldCount();
  }
}

void Downloads::ShowHeldCount() {
  if (heldCount_.empty()) return;
  lastShown_ = std::chrono::steady_clock::now();
  if (setup_.setStatus) setup_.setStatus(WideToGbk(heldCount_));
  heldCount_.clear();
}

void Downloads::TellIfArchiveLost() {
  if (!setup_.archive || setup_.archive->Keeping() || archiveLossTold_.exchange(true)) return;
  SetStatus(L"提示：无法保存下载记录，已下载的图片下次不能跳过");
}

int Downloads::OnTransferEvent(int code, intptr_t, intptr_t value1, intptr_t value2, intptr_t task) {
  std::lock_guard lock(g_downloadsLock);
  Downloads* downloads = g_downloads;
  if (!downloads) return 0;
  if (code == kEventTaskEnded) downloads->OnTaskEnded(task, value2 == kTaskSaved, value1);
  if (code == kEventRetrying) downloads->OnRetrying(task, value1);
  if (code == kEventPartialFile) downloads->OnPartialFile(task, value1, reinterpret_cast<const char*>(value2));
  return 0;  // the default everywhere: an existing file is kept and the new one renamed
}

void Downloads::OnPartialFile(intptr_t taskKey, intptr_t size, const char* path) {
  if (!setup_.archive || taskKey == 0 || path == nullptr) return;
  {
    std::lock_guard lock(mutex_);
    if (std::none_of(slots_.begin(), slots_.end(), [&](const Slot& slot) { return slot.key == taskKey; })) return;
  }
  // The task's own record, alive while its events come.
  const auto* record = reinterpret_cast<const DownloadTask*>(taskKey);
  setup_.archive->RecordPartial(record->url, path, size);
}

void Downloads::OnTaskEnded(intptr_t taskKey, bool saved, intptr_t size) {
  bool ours = false;
  if (taskKey != 0) {
    std::lock_guard lock(mutex_);
    ours = std::any_of(slots_.begin(), slots_.end(), [&](const Slot& slot) { return slot.key == taskKey; });
  }
  // The task's own record, alive while its events come.
  const auto* record = ours ? reinterpret_cast<const DownloadTask*>(taskKey) : nullptr;
  if (saved && size == 0 && record) {
    // An empty answer is no picture: no empty file under a picture's name, and it counts
    // as failed, to be asked for again next time.
    const std::wstring path = Utf8ToWide(record->localPath);
    if (!path.empty()) DeleteFileW(LongPathForm(path).c_str());
    saved = false;
  }
  // After the rename, before anyone hears of the end: a count the user saw is on record.
  if (saved && record && setup_.archive && size > 0 &&
      !setup_.archive->RecordSaved(record->url, record->localPath, size)) {
    TellIfArchiveLost();
  }
  // Asked before the lock: a system call, and only for a picture that failed.
  const bool noRoom = !saved && record && VolumeNearlyFull(record->localPath);
  {
    // Counted and told before the task is let go, under the lock the sequencer waits with:
    // once it sees the task ended, the counts are final and this status is out, so its
    // "提示：下载已完成！" can neither miss a failure nor be followed by a count.
    std::lock_guard lock(mutex_);
    if (taskKey == 0) return;
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.key == taskKey; });
    if (slot == slots_.end()) return;  // not a task of ours
    const std::shared_ptr<Queue> queue = std::move(slot->queue);
    const int setPosition = slot->setPosition;
    slot->queue = nullptr;
    slot->key = 0;
    slot->address.clear();
    const bool otherQueueRunning = batch_ != nullptr && batch_ != queue;
    if (!saved) {
      if (queue) {
        ++queue->counts.failed;
        if (noRoom && !queue->stop) queue->diskFull = true;
        // A stopped queue's picture that was cancelled or failed: the line said it was being
        // retried, and nothing will follow to say otherwise.
        if (queue->stop && !otherQueueRunning) SetStatusLocked(QueueCountText(queue->counts, setPosition));
      } else if (!otherQueueRunning) {
        SetStatusLocked(L"提示：下载失败");
      }
    } else if (!otherQueueRunning) {
      // A stopped queue's last picture, or a single one, must not write over a newer
      // queue's count.
      int count = 1;
      if (queue) count = ++queue->counts.saved;
      finishedCount_ = count;
      ShowCountLocked(queue, queue ? QueueCountText(queue->counts, setPosition) : L"提示：已下载1张");
    } else if (queue) {
      ++queue->counts.saved;
    }
  }
  taskEnded_->notify_all();
}

void Downloads::OnRetrying(intptr_t taskKey, intptr_t tries) {
  std::wstring status;
  {
    std::lock_guard lock(mutex_);
    if (taskKey == 0) return;
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.key == taskKey; });
    if (slot == slots_.end()) return;
    if (slot->queue && (slot->queue->stop || slot->queue != batch_)) return;  // being cancelled
    if (!slot->queue && batch_) return;  // a queue owns the status line
    status = slot->queue ? L"提示：第" + std::to_wstring(slot->position) + L"张连接失败，正在第" +
                               std::to_wstring(tries) + L"次重试…"
                         : L"提示：连接失败，正在第" + std::to_wstring(tries) + L"次重试…";
  }
  SetStatus(status);
}

void Downloads::Shutdown() {
  StopBatch();
  fetchers_.Stop(std::chrono::milliseconds(0));
  if (sequencer_.joinable()) sequencer_.join();
  // The services beside the program's own go now, while their event routine still has
  // somewhere to go; each waits for its task's threads.
  std::vector<std::unique_ptr<TransferService>> owned;
  {
    std::lock_guard lock(mutex_);
    for (Slot& slot : slots_) {
      if (slot.owned) owned.push_back(std::move(slot.owned));
    }
    slots_.resize(1);
  }
  owned.clear();
}

void Downloads::SetParallel(int count) {
  parallel_ = std::clamp(count, 1, kMostPicturesAtOnce);
  taskEnded_->notify_all();  // a sequencer waiting for a slot may have one now
}

bool Downloads::BatchRunning() const {
  std::lock_guard lock(mutex_);
  return batch_ != nullptr;
}

int Downloads::FileNumber() const {
  std::lock_guard lock(mutex_);
  return fileNumber_;
}

QueueCounts Downloads::Counts() const {
  std::lock_guard lock(mutex_);
  return latest_ ? latest_->counts : QueueCounts{};
}

void Downloads::OnDownloadButton(CategoryPage& page) {
  using Caption = CategoryPage::DownloadCaption;
  if (page.DownloadButtonCaption() == Caption::kStop) {
    // The whole queue stops, and every button that was stopping it reads "开始下载" again.
    std::vector<PageWindow> pages;
    {
      std::lock_guard lock(mutex_);
      if (batch_) pages = batch_->pages;
    }
    page.SetDownloadButtonCaption(Caption::kStart);
    for (PageWindow shown : pages) {
      if (CategoryPage* other = CategoryPage::FromWindow(shown)) other->SetDownloadButtonCaption(Caption::kStart);
    }
    StopBatch();
    return;
  }
  // Only the set whose page has arrived: its title, folder and pictures belong together.
  const std::optional<OpenSet> set = active_->CurrentSet();
  if (!set) {
    SetStatus(L"提示：请先选择一个套图！");
    return;
  }
  if (set->state == OpenSet::State::kLoading) {
    SetStatus(L"提示：套图还在获取中，请稍候再下载！");
    return;
  }
  if (set->state == OpenSet::State::kFailed) {
    SetStatus(L"提示：套图获取失败，请重新选择！");
    return;
  }
  QueuedSet queued;
  queued.title = set->title;
  queued.address = set->address;
  queued.pictures = set->pictures;
  switch (AddToQueue(page.Window(), {queued})) {
    case Added::kAdded:
      page.SetDownloadButtonCaption(Caption::kStop);
      return;
    case Added::kAlreadyQueued:
      return;
    case Added::kNoQueue:
      break;
  }
  // An empty set makes no folder; it ends at once as any set does.
  if (!set->pictures.empty()) {
    std::optional<std::wstring> folder = MakeSetFolder(BatchFolderName(set->title));
    if (!folder) {
      SetStatus(L"提示：无法创建文件夹，下载失败！");
      return;
    }
    queued.folder = std::move(*folder);
  }
  if (!StartQueue(page.Window(), {std::move(queued)})) return;  // it said why
  page.SetDownloadButtonCaption(Caption::kStop);
}

void Downloads::QueueSets(CategoryPage& page, std::vector<QueuedSet> sets) {
  if (sets.empty()) return;
  const Added added = AddToQueue(page.Window(), sets);
  if (added == Added::kAlreadyQueued) return;
  if (added == Added::kNoQueue && !StartQueue(page.Window(), std::move(sets))) return;
  page.SetDownloadButtonCaption(CategoryPage::DownloadCaption::kStop);
}

Downloads::Added Downloads::AddToQueue(PageWindow clicked, std::vector<QueuedSet> sets) {
  int added = 0;
  int total = 0;
  {
    std::lock_guard lock(mutex_);
    if (!batch_ || batch_->closed || batch_->stop) return Added::kNoQueue;
    for (QueuedSet& set : sets) {
      // A set pressed again while the queue holds it would be saved twice.
      const bool held = std::any_of(batch_->sets.begin(), batch_->sets.end(), [&](const QueuedSet& queued) {
        return queued.address == set.address && queued.title == set.title;
      });
      if (held) continue;
      batch_->sets.push_back(std::move(set));
      ++added;
    }
    batch_->counts.sets = static_cast<int>(batch_->sets.size());
    total = batch_->counts.sets;
    if (added > 0 && std::find(batch_->pages.begin(), batch_->pages.end(), clicked) == batch_->pages.end()) {
      batch_->pages.push_back(clicked);
    }
  }
  if (added == 0) {
    SetStatus(L"提示：该套图已在下载队列中");
    return Added::kAlreadyQueued;
  }
  taskEnded_->notify_all();
  SetStatus(L"提示：已加入下载队列，共" + std::to_wstring(total) + L"套");
  return Added::kAdded;
}

bool Downloads::StartQueue(PageWindow clicked, std::vector<QueuedSet> sets) {
  auto queue = std::make_shared<Queue>();
  queue->pages.push_back(clicked);
  queue->counts.sets = static_cast<int>(sets.size());
  queue->sets = std::move(sets);

  finishedCount_ = 0;
  if (sequencer_.joinable()) sequencer_.join();  // a finished or stopped one: it ends at once
  std::vector<intptr_t> singles;
  {
    std::lock_guard lock(mutex_);
    // One queue at a time; one that has just run through gives way at once.
    if (batch_ && !batch_->closed) return false;
    batch_ = queue;
    latest_ = queue;
    for (const Slot& slot : slots_) {
      if (slot.key != 0 && !slot.queue) singles.push_back(slot.key);
    }
  }
  // A single picture that receives nothing would keep the set waiting behind it; one
  // that is arriving finishes first.
  for (const intptr_t single : singles) transfer_.Cancel(single);
  TellIfArchiveLost();
  if (setup_.archive && !setup_.archive->Prepare()) TellIfArchiveLost();
  try {
    sequencer_ = std::thread([this, queue] { RunSequencer(queue); });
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
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = std::move(batch_);
    batch_ = nullptr;
  }
  if (!queue) return;
  {
    std::lock_guard lock(taskMutex_);  // no task of this queue is added after this
    queue->stop = true;
  }
  std::vector<std::pair<TransferService*, intptr_t>> inFlight;
  {
    // Taken after the mark is up, so a sequencer about to wait either sees the mark or is
    // woken below.
    std::lock_guard lock(mutex_);
    for (const Slot& slot : slots_) {
      if (slot.key != 0 && slot.queue == queue) inFlight.emplace_back(slot.service, slot.key);
    }
  }
  // A picture that waits for a dead host would hold its service for an hour: it goes.
  for (const auto& [service, key] : inFlight) service->Cancel(key);
  taskEnded_->notify_all();
}

void Downloads::RunSequencer(const std::shared_ptr<Queue>& queue) {
  try {
    SaveQueue(queue);
  } catch (const std::exception&) {
    // Out of memory or threads: the queue ends and says so rather than taking the program.
    std::lock_guard lock(taskMutex_);
    if (!queue->stop) SetStatus(L"提示：下载失败");
    return;
  }
}

void Downloads::SaveQueue(const std::shared_ptr<Queue>& queue) {
  for (size_t index = 0;; ++index) {
    QueuedSet set;
    {
      // The last set's pictures may still be on their way; sets added meanwhile go on.
      std::unique_lock lock(mutex_);
      WaitShowingCounts(lock, [&] {
        return queue->stop || (!queue->diskFull && index < queue->sets.size()) || !QueueHasTasksLocked(queue);
      });
      if (queue->stop) {
        ShowHeldCount();  // a stopped queue's last count stays true
        return;
      }
      if (queue->diskFull || index >= queue->sets.size()) {
        queue->closed = true;
        break;
      }
      set = queue->sets[index];
      if (queue->counts.sets > 1) ShowCountLocked(queue, QueueCountText(queue->counts, static_cast<int>(index + 1)));
    }
    const int setPosition = static_cast<int>(index + 1);
    std::optional<std::vector<std::string>> pictures = set.pictures;
    if (!pictures) pictures = FetchSetPictures(queue, set.address);
    if (queue->stop) {
      std::lock_guard lock(mutex_);
      ShowHeldCount();
      return;
    }
    if (!pictures) {
      std::lock_guard lock(mutex_);
      ++queue->counts.failedSets;
      continue;
    }
    std::optional<std::wstring> folder = set.folder;
    if (!folder && !pictures->empty()) folder = MakeSetFolder(BatchFolderName(set.title));
    if (!folder && !pictures->empty()) {
      // No folder, no file: every picture of the set fails, and the queue goes on.
      std::lock_guard lock(mutex_);
      queue->counts.failed += static_cast<int>(pictures->size());
      continue;
    }
    if (!SaveSet(queue, setPosition, *pictures, folder.value_or(std::wstring())) && queue->stop) return;
  }
  {
    // A stop that lands after the last picture ended but before this message still wins:
    // StopBatch raises the mark under this lock, so the message goes out only for a queue
    // that was not stopped first.
    std::lock_guard lock(taskMutex_);
    if (queue->stop) {
      std::lock_guard countLock(mutex_);
      ShowHeldCount();  // a stopped queue's last count stays true
      return;
    }
    QueueCounts counts;
    bool diskFull = false;
    {
      std::lock_guard countLock(mutex_);
      counts = queue->counts;
      diskFull = queue->diskFull;
    }
    SetStatus(diskFull ? QueueNoRoomText(counts) : QueueEndText(counts));
  }
  PostUiTask([this, queue] {
    std::vector<PageWindow> stillStopping;
    {
      std::lock_guard lock(mutex_);
      if (batch_ == queue) {
        batch_ = nullptr;
      } else if (batch_ == nullptr) {
        return;  // stopped meanwhile: the stop set the captions
      } else {
        stillStopping = batch_->pages;  // a newer queue runs; its pages keep "停止下载"
      }
    }
    for (PageWindow shown : queue->pages) {
      if (std::find(stillStopping.begin(), stillStopping.end(), shown) != stillStopping.end()) continue;
      if (CategoryPage* page = CategoryPage::FromWindow(shown)) {
        page->SetDownloadButtonCaption(CategoryPage::DownloadCaption::kStart);
      }
    }
  });
}

bool Downloads::SaveSet(const std::shared_ptr<Queue>& queue, int setPosition, const std::vector<std::string>& pictures,
                        const std::wstring& folder) {
  int position = 0;
  for (const std::string& picture : pictures) {
    ++position;
    {
      // The same picture in flight (listed twice, or left by a stopped queue) is waited
      // for: once it has ended, the record says whether it was saved or left a part.
      std::unique_lock lock(mutex_);
      WaitShowingCounts(lock, [&] { return queue->stop || queue->diskFull || !InFlightLocked(picture); });
      if (queue->stop || queue->diskFull) {
        ShowHeldCount();
        return false;
      }
    }
    // Only this thread adds tasks while the queue runs: the plan holds until its task is added.
    const PicturePlan plan = PlanPicture(picture, skipSaved_);
    int slot = -1;
    int number = 0;
    {
      // A single picture, or the stopped queue's last ones, may still be on their way;
      // their end events say when a service is free. A skipped picture needs none.
      std::unique_lock lock(mutex_);
      if (!plan.skip) WaitShowingCounts(lock, [&] { return queue->stop || queue->diskFull || (slot = FreeSlotLocked()) >= 0; });
      if (queue->stop || queue->diskFull) {
        ShowHeldCount();
        return false;
      }
      // A skipped picture keeps its number too: every picture's number is its place.
      number = ++fileNumber_;
      if (plan.skip) {
        ++queue->counts.skipped;
        ShowCountLocked(queue, QueueCountText(queue->counts, setPosition));
        continue;
      }
    }
    // The service refuses some addresses (empty, not "http://") and then never reports
    // an end: such a picture is counted failed rather than waited for.
    if (!AddPictureTask(static_cast<size_t>(slot), picture, folder, number, plan, queue, setPosition, position)) {
      std::lock_guard lock(mutex_);
      if (!queue->stop) ++queue->counts.failed;
    }
  }
  return true;
}

std::optional<std::vector<std::string>> Downloads::FetchSetPictures(const std::shared_ptr<Queue>& queue,
                                                                    const std::string& address) {
  if (address.empty()) return std::vector<std::string>();
  // The fetch runs on a worker of its own, so that a stop need not wait for a slow page.
  struct Fetch {
    std::mutex mutex;
    bool done = false;
    std::optional<std::vector<std::string>> pictures;
  };
  auto fetch = std::make_shared<Fetch>();
  const bool started = fetchers_.Start(
      [fetchText = setup_.fetchText, address, fetch, wake = taskEnded_](std::shared_ptr<const StopMark>) {
        std::optional<std::vector<std::string>> pictures;
        std::optional<std::string> page = fetchText ? fetchText(address) : std::nullopt;
        if (page) pictures = ParsePictureAddresses(*page);
        {
          std::lock_guard lock(fetch->mutex);
          fetch->pictures = std::move(pictures);
          fetch->done = true;
        }
        // Without the sequencer's lock a wake can come just before it waits; the poll
        // catches that one.
        wake->notify_all();
      },
      [fetch] {
        std::lock_guard lock(fetch->mutex);
        fetch->done = true;  // out of memory on a hostile page: a failed fetch like any other
      });
  if (!started) return std::nullopt;
  std::unique_lock lock(mutex_);
  WaitShowingCounts(
      lock,
      [&] {
        std::lock_guard fetchLock(fetch->mutex);
        return queue->stop || fetch->done;
      },
      kFetchPoll);
  std::lock_guard fetchLock(fetch->mutex);
  if (!fetch->done) return std::nullopt;
  return std::move(fetch->pictures);
}

Downloads::PicturePlan Downloads::PlanPicture(const std::string& address, bool maySkip) const {
  PicturePlan plan;
  if (!setup_.archive || address.empty()) return plan;
  {
    // The same address in flight (a set that lists a picture twice): its part file is
    // that task's, neither to continue nor to remove.
    std::lock_guard lock(mutex_);
    if (InFlightLocked(address)) return plan;
  }
  const std::optional<ArchiveEntry> saved = setup_.archive->Saved(address);
  const std::optional<ArchiveEntry> partial = setup_.archive->Partial(address);
  if (maySkip && saved && FileSize(saved->path) == saved->size) {
    // Saved and still there: a part file of a later try of the same picture is not needed.
    if (partial && IsPartFileName(partial->path)) RemovePartFile(partial->path);
    plan.skip = true;
    return plan;
  }
  if (!partial || !IsPartFileName(partial->path)) return plan;
  const std::optional<int64_t> have = FileSize(partial->path);
  if (!have) return plan;
  if (partial->size > 0 && *have > 0 && *have <= partial->size) {
    plan.resumeFrom = partial->path;
    plan.resumeSize = partial->size;
  } else {
    // Written in several ranges, or of a size nobody told: its bytes cannot be trusted.
    RemovePartFile(partial->path);
  }
  return plan;
}

int Downloads::FreeSlotLocked() {
  const size_t wanted = static_cast<size_t>(parallel_.load());
  for (size_t i = 0; i < wanted; ++i) {
    if (i == slots_.size()) {
      Slot slot;
      slot.owned = setup_.makeService ? setup_.makeService() : std::make_unique<TransferService>();
      if (!slot.owned) return -1;
      slot.service = slot.owned.get();
      slots_.push_back(std::move(slot));
    }
    if (slots_[i].key == 0) return static_cast<int>(i);
  }
  return -1;
}

bool Downloads::InFlightLocked(const std::string& address) const {
  return !address.empty() &&
         std::any_of(slots_.begin(), slots_.end(), [&](const Slot& slot) { return slot.key != 0 && slot.address == address; });
}

bool Downloads::QueueHasTasksLocked(const std::shared_ptr<Queue>& queue) const {
  return std::any_of(slots_.begin(), slots_.end(), [&](const Slot& slot) { return slot.key != 0 && slot.queue == queue; });
}

void Downloads::OnDownloadOne(CategoryPage& page) {
  if (BatchRunning()) return;  // the queue owns the task record and the count until it ends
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
    busy = slots_.front().key != 0;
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
  if (setup_.archive && !setup_.archive->Prepare()) TellIfArchiveLost();
  const std::string& address = set->pictures[static_cast<size_t>(*index)];
  int number = 0;
  {
    std::lock_guard lock(mutex_);
    number = ++fileNumber_;
  }
  if (!AddPictureTask(0, address, *folder, number, PlanPicture(address, false), nullptr, 0, 0)) {
    SetStatus(L"提示：下载失败");
  }
}

bool Downloads::AddPictureTask(size_t slot, const std::string& address, const std::wstring& folder, int number,
                               const PicturePlan& plan, const std::shared_ptr<Queue>& queue, int setPosition,
                               int position) {
  std::lock_guard lock(taskMutex_);
  if (queue && queue->stop) return false;  // a stop that came while the sequencer was on its way here
  std::lock_guard countLock(mutex_);
  UsePictureDownloadValues(task_);
  // Several pictures at once: each on one connection, rather than each split in ranges.
  if (parallel_ > 1) task_.maxConnections = 1;
  task_.url = address;
  task_.localPath = WideToUtf8(PictureFilePath(folder, number));  // the record carries paths as UTF-8
  task_.eventCallback = &Downloads::OnTransferEvent;
  // A part file is kept for later only where the archive can say where it is.
  task_.keepPartial = setup_.archive != nullptr && setup_.archive->Keeping();
  task_.resumeFrom = plan.resumeFrom;
  task_.resumeSize = plan.resumeSize;
  Slot& target = slots_[slot];
  intptr_t key = 0;
  // mutex_ is held: the end event, which takes it, cannot be handled before the key is kept.
  if (!target.service->AddTask(task_, &key)) return false;
  target.key = key;
  target.address = address;
  target.queue = queue;
  target.setPosition = setPosition;
  target.position = position;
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
