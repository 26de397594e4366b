// The queue's sequencer: set after set, each set's page fetched when its turn comes, its
// pictures into the free slots in list order, and the queue's end told.

#include "app/download/downloads.h"

#include <algorithm>

#include "app/browse/set_page_parser.h"
#include "app/download/download_archive.h"
#include "app/download/folder_name.h"
#include "app/download/picture_path.h"
#include "app/download/set_folder.h"
#include "base/ui_task.h"
#include "web/transfer/engine/transfer_service.h"

namespace pictavo {
namespace {

// How often a sequencer waiting for a set page looks again, should its wake come just
// before it waited.
constexpr std::chrono::milliseconds kFetchPoll{20};
// Tries of a set page with several pictures at once: 1, 2 and 4 s of backoff between them.
constexpr int kPageTries = 4;

}  // namespace

void Downloads::RunSequencer(const std::shared_ptr<DownloadQueue>& queue) {
  try {
    SaveQueue(queue);
  } catch (...) {
    // Out of memory or threads: the queue ends and says so rather than taking the program.
    EndFailedQueue(queue);
  }
}

void Downloads::EndFailedQueue(const std::shared_ptr<DownloadQueue>& queue) {
  {
    std::lock_guard lock(taskMutex_);  // as a stop: no task of this queue is added after this
    if (queue->stop) return;           // stopped meanwhile: the stop has said all
    queue->stop = true;
  }
  std::vector<std::pair<TransferService*, intptr_t>> inFlight;
  {
    std::lock_guard lock(mutex_);
    queue->closed = true;
    // Its pictures still ending are counted but do not write over the message.
    ++generation_;
    for (const Slot& slot : slots_) {
      if (slot.key != 0 && slot.queue == queue) inFlight.emplace_back(slot.service, slot.key);
    }
    SetStatusLocked(L"提示：下载失败");
    HaltRunEntriesLocked(*queue, QueueSetState::kStopped);
  }
  for (const auto& [service, key] : inFlight) service->Cancel(key);
  taskEnded_->notify_all();
  PostUiTask([this, queue] { ReleaseQueueOnUi(queue); });
}

void Downloads::ReleaseQueueOnUi(const std::shared_ptr<DownloadQueue>& queue) {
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
  std::vector<PageWindow> released;
  for (PageWindow shown : queue->pages) {
    if (std::find(stillStopping.begin(), stillStopping.end(), shown) == stillStopping.end()) released.push_back(shown);
  }
  if (setup_.pagesReleased) setup_.pagesReleased(released);
}

void Downloads::WaitStartingReturned(std::unique_lock<std::mutex>& lock, const std::shared_ptr<DownloadQueue>& queue,
                                     const std::function<bool()>& done, std::chrono::milliseconds poll) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    if (queue->stop || queue->diskFull) {
      // Nothing more starts: the pictures still waiting for their host fail with the queue,
      // or wait in their sets for "继续".
      for (const ReturnedPicture& picture : queue->returned) {
        if (!queue->stop) CountPictureLocked(*queue, picture.setId, picture.position, PictureOutcome::kFailed);
      }
      queue->returned.clear();
    }
    int slot = -1;
    if (std::optional<ReturnedPicture> due = TakeDueReturnedLocked(queue, slot)) {
      lock.unlock();
      StartReturned(slot, *due, queue);
      lock.lock();
      continue;
    }
    if (done()) return;
    // Look again when the first waiting picture's time comes.
    std::chrono::milliseconds wait = poll;
    if (!queue->returned.empty()) {
      Clock::time_point first = Clock::time_point::max();
      for (const ReturnedPicture& picture : queue->returned) first = std::min(first, picture.notBefore);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now()) + std::chrono::milliseconds(1);
      const auto soon = std::max(std::chrono::milliseconds(1), left);
      wait = wait.count() > 0 ? std::min(wait, soon) : soon;
    }
    // A picture turned away meanwhile may come due before the time looked at here.
    const size_t waiting = queue->returned.size();
    WaitShowingCounts(
        lock, [&] { return done() || ReturnedDueLocked(queue) || queue->returned.size() != waiting; }, wait);
  }
}

std::optional<ReturnedPicture> Downloads::TakeDueReturnedLocked(const std::shared_ptr<DownloadQueue>& queue,
                                                                int& slot) {
  if (queue->stop || queue->diskFull) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  for (auto it = queue->returned.begin(); it != queue->returned.end(); ++it) {
    if (it->notBefore > now || InFlightLocked(it->address) || !HostHasRoomLocked(it->host, true)) continue;
    slot = FreeSlotLocked();
    if (slot < 0) return std::nullopt;
    ReturnedPicture picture = std::move(*it);
    queue->returned.erase(it);
    return picture;
  }
  return std::nullopt;
}

bool Downloads::ReturnedDueLocked(const std::shared_ptr<DownloadQueue>& queue) {
  if (queue->stop || queue->diskFull || queue->returned.empty()) return false;
  const auto now = std::chrono::steady_clock::now();
  return std::any_of(queue->returned.begin(), queue->returned.end(),
                     [&](const ReturnedPicture& picture) {
                       return picture.notBefore <= now && !InFlightLocked(picture.address) &&
                              HostHasRoomLocked(picture.host, true);
                     }) &&
         FreeSlotLocked() >= 0;
}

void Downloads::StartReturned(int slot, const ReturnedPicture& picture, const std::shared_ptr<DownloadQueue>& queue) {
  // Asked again: a part it had stays as it came, and the same picture may have been saved
  // meanwhile (a set that lists it twice).
  const PicturePlan plan = PlanPicture(picture.address, picture.folder, skipSaved_);
  if (plan.skip) {
    std::lock_guard lock(mutex_);
    CountPictureLocked(*queue, picture.setId, picture.position, PictureOutcome::kSkipped, 0,
                       PictureFilePath(picture.folder, picture.number));
    ShowCountLocked(queue, QueueCountText(queue->counts, queue->place));
    return;
  }
  if (!AddPictureTask(static_cast<size_t>(slot), picture.address, picture.folder, picture.number, plan, queue,
                      picture.position, picture.place, picture.setId, picture.busyAnswers)) {
    std::lock_guard lock(mutex_);
    if (!queue->stop) CountPictureLocked(*queue, picture.setId, picture.position, PictureOutcome::kFailed);
  }
}

void Downloads::SaveQueue(const std::shared_ptr<DownloadQueue>& queue) {
  std::wstring lastFolder;
  std::wstring lastFile;
  uint64_t lastSet = 0;
  for (;;) {
    QueuedSet set;
    uint64_t setId = 0;
    int firstNumber = 0;
    {
      // The last set's pictures may still be on their way; sets added meanwhile go on.
      std::unique_lock lock(mutex_);
      WaitStartingReturned(lock, queue, [&] {
        return queue->stop || (!queue->diskFull && NextWaitingLocked(*queue, nullptr)) ||
               (!QueueHasTasksLocked(queue) && (runHolds_ == 0 || queue->diskFull));
      });
      if (queue->stop) {
        ShowHeldCount();  // a stopped queue's last count stays true
        return;
      }
      int place = 0;
      QueueEntry* entry = queue->diskFull ? nullptr : NextWaitingLocked(*queue, &place);
      if (!entry) {
        queue->closed = true;
        // A queue the disk stopped leaves its sets not done for "继续".
        HaltRunEntriesLocked(*queue, QueueSetState::kStopped);
        if (QueueEntry* last = EntryLocked(lastSet)) {
          lastFolder = last->set.folder.value_or(std::wstring());
          lastFile = last->firstFile;
        }
        break;
      }
      entry->state = entry->set.pictures ? QueueSetState::kSaving : QueueSetState::kFetchingPage;
      if (entry->countedIn != queue->generation) {
        // Taken on again ("继续", "重试失败的图片"): the end message tells the whole set.
        for (const PictureOutcome outcome : entry->outcomes) {
          if (outcome == PictureOutcome::kSaved) ++queue->counts.saved;
          if (outcome == PictureOutcome::kSkipped) ++queue->counts.skipped;
          if (outcome == PictureOutcome::kFailed) ++queue->counts.failed;
        }
        entry->countedIn = queue->generation;
      }
      set = entry->set;
      setId = entry->id;
      firstNumber = entry->firstNumber;
      queue->place = std::max(queue->place, place);
      hosts_.NewSet();
      QueueChangedLocked();
      if (queue->counts.sets > 1) ShowCountLocked(queue, QueueCountText(queue->counts, queue->place));
    }
    std::optional<std::vector<std::string>> pictures = set.pictures;
    if (!pictures) pictures = FetchSetPictures(queue, set.address);
    if (queue->stop) {
      std::lock_guard lock(mutex_);
      ShowHeldCount();
      return;
    }
    std::optional<std::wstring> folder = set.folder;
    if (pictures && !folder && !pictures->empty()) {
      folder = MakeSetFolder(setup_.programDirectory, BatchFolderName(set.title));
    } else if (pictures && folder && !pictures->empty() && !RemakeSetFolder(*folder)) {
      folder.reset();  // gone since the set was queued, and cannot be made again
    }
    {
      std::lock_guard lock(mutex_);
      QueueEntry* entry = EntryLocked(setId);
      if (!entry) continue;  // cleared meanwhile: nothing of it was on its way
      lastSet = setId;
      if (!pictures) {
        ++queue->counts.failedSets;
        entry->pageFailed = true;
        entry->passed = true;
        entry->state = QueueSetState::kFailed;
        QueueChangedLocked();
        continue;
      }
      if (!entry->set.pictures || entry->outcomes.size() != pictures->size()) {
        // Its page came afresh (a set kept from the last run, or one that changed): what
        // the record holds is skipped as the set goes.
        entry->set.pictures = *pictures;
        entry->outcomes.assign(pictures->size(), PictureOutcome::kNone);
        entry->saved = entry->skipped = entry->failed = 0;
        entry->keptTotal = -1;
      }
      entry->state = QueueSetState::kSaving;
      if (folder) entry->set.folder = folder;
      QueueChangedLocked();
      if (!folder && !pictures->empty()) {
        // No folder, no file: every picture of the set fails, and the queue goes on.
        for (size_t position = 1; position <= pictures->size(); ++position) {
          if (entry->outcomes[position - 1] == PictureOutcome::kNone) {
            CountPictureLocked(*queue, setId, static_cast<int>(position), PictureOutcome::kFailed);
          }
        }
        entry->passed = true;
        SettleEntryLocked(*entry);
        continue;
      }
    }
    // Decided once for the set, so that its numbers follow one rule.
    const bool runningNumbers = set.runningNumbers && parallel_ == 1 && firstNumber == 0;
    const bool saved = SaveSet(queue, setId, *pictures, folder.value_or(std::wstring()), runningNumbers, firstNumber);
    {
      std::lock_guard lock(mutex_);
      if (QueueEntry* entry = EntryLocked(setId); entry && !queue->stop && !queue->diskFull) {
        entry->passed = true;
        SettleEntryLocked(*entry);
        QueueChangedLocked();
      }
    }
    if (!saved && queue->stop) return;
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
    const std::wstring end = diskFull ? QueueNoRoomText(counts) : QueueEndText(counts);
    const std::wstring text = setup_.archive && !setup_.archive->Keeping() ? WithRecordLost(end) : end;
    SetStatus(text);
    if (setup_.queueEnded) setup_.queueEnded(QueueEnded{counts, text, lastFolder, lastFile});
  }
  PostUiTask([this, queue] { ReleaseQueueOnUi(queue); });
}

bool Downloads::SaveSet(const std::shared_ptr<DownloadQueue>& queue, uint64_t setId,
                        const std::vector<std::string>& pictures, const std::wstring& folder, bool runningNumbers,
                        int firstNumber) {
  int position = 0;
  for (const std::string& picture : pictures) {
    ++position;
    {
      // The same picture in flight (listed twice, or left by a stopped queue) is waited
      // for: once it has ended, the record says whether it was saved or left a part.
      std::unique_lock lock(mutex_);
      WaitStartingReturned(lock, queue, [&] { return queue->stop || queue->diskFull || !InFlightLocked(picture); });
      if (queue->stop || queue->diskFull) {
        ShowHeldCount();
        return false;
      }
      // Done before a pause, a stop or a retry: it stays as it is.
      const QueueEntry* entry = EntryLocked(setId);
      if (!entry) return true;
      if (static_cast<size_t>(position) <= entry->outcomes.size() &&
          entry->outcomes[static_cast<size_t>(position - 1)] != PictureOutcome::kNone) {
        continue;
      }
    }
    // Only this thread adds tasks while the queue runs: the plan holds until its task is added.
    const PicturePlan plan = PlanPicture(picture, folder, skipSaved_);
    const std::string host = HostKeyOf(picture);
    int slot = -1;
    int number = 0;
    {
      // A single picture, or the stopped queue's last ones, may still be on their way;
      // their end events say when a service is free. A busy host takes no more than it
      // serves, and pictures it turned away go first once their time has come. A
      // skipped picture needs none of it.
      std::unique_lock lock(mutex_);
      if (!plan.skip) {
        WaitStartingReturned(lock, queue, [&] {
          return queue->stop || queue->diskFull || (parallel_ > 1 && hosts_.GivenUp(host)) ||
                 (!InFlightLocked(picture) && HostHasRoomLocked(host) && (slot = FreeSlotLocked()) >= 0);
        });
      }
      if (queue->stop || queue->diskFull) {
        ShowHeldCount();
        return false;
      }
      // A skipped picture keeps its number too, so that the others keep theirs. A set
      // taken on again numbers from where its first picture was.
      if (firstNumber > 0) {
        number = firstNumber + position - 1;
      } else {
        number = NumberPictureLocked(runningNumbers, position);
        if (runningNumbers) {
          if (QueueEntry* entry = EntryLocked(setId); entry && entry->firstNumber == 0) {
            entry->firstNumber = number - position + 1;
          }
        }
      }
      if (plan.skip) {
        CountPictureLocked(*queue, setId, position, PictureOutcome::kSkipped, 0, PictureFilePath(folder, number));
        ShowCountLocked(queue, QueueCountText(queue->counts, queue->place));
        continue;
      }
      if (parallel_ > 1 && hosts_.GivenUp(host)) {
        // The host has given nothing but busy answers for too long.
        CountPictureLocked(*queue, setId, position, PictureOutcome::kFailed);
        continue;
      }
    }
    // Saved in another folder ("下载", or a set saved before): copied here, counted saved.
    const std::wstring file = PictureFilePath(folder, number);
    if (!plan.copyFrom.empty() && !queue->stop && CopySavedPicture(*setup_.archive, picture, plan, file)) {
      std::lock_guard lock(mutex_);
      CountPictureLocked(*queue, setId, position, PictureOutcome::kSaved, plan.copySize, file);
      finishedCount_ = queue->counts.saved;
      ShowCountLocked(queue, QueueCountText(queue->counts, queue->place));
      continue;
    }
    // The service refuses some addresses (empty, not "http://") and then never reports
    // an end: such a picture is counted failed rather than waited for.
    if (!AddPictureTask(static_cast<size_t>(slot), picture, folder, number, plan, queue, position, queue->place,
                        setId)) {
      std::lock_guard lock(mutex_);
      if (!queue->stop) CountPictureLocked(*queue, setId, position, PictureOutcome::kFailed);
    }
  }
  return true;
}

std::optional<std::vector<std::string>> Downloads::FetchSetPictures(const std::shared_ptr<DownloadQueue>& queue,
                                                                    const std::string& address) {
  std::chrono::milliseconds backoff = setup_.hostWaits.firstBackoff;
  for (int tries = 1;; ++tries) {
    std::optional<std::vector<std::string>> pictures = FetchSetPicturesOnce(queue, address);
    // One at a time keeps its one try for a page.
    if (pictures || queue->stop || parallel_ <= 1 || tries >= kPageTries) return pictures;
    std::unique_lock lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + backoff;
    WaitStartingReturned(
        lock, queue, [&] { return queue->stop || std::chrono::steady_clock::now() >= until; }, kFetchPoll);
    if (queue->stop) return std::nullopt;
    backoff = std::min(backoff * 2, setup_.hostWaits.longestBackoff);
  }
}

std::optional<std::vector<std::string>> Downloads::FetchSetPicturesOnce(const std::shared_ptr<DownloadQueue>& queue,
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
  WaitStartingReturned(
      lock, queue,
      [&] {
        std::lock_guard fetchLock(fetch->mutex);
        return queue->stop || fetch->done;
      },
      kFetchPoll);
  std::lock_guard fetchLock(fetch->mutex);
  if (!fetch->done) return std::nullopt;
  return std::move(fetch->pictures);
}

}  // namespace pictavo
