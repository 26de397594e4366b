// What the transfer service tells of the pictures in flight: a part file left, a retry,
// and the end, recorded, counted and shown.

#include "app/download/downloads.h"

#include <algorithm>

#include "app/download/disk_files.h"
#include "app/download/download_archive.h"
#include "web/transfer/engine/download_task.h"

namespace pictavo {

void Downloads::OnPartialFile(intptr_t taskKey, intptr_t size, const char* path) {
  if (!setup_.archive || taskKey == 0 || path == nullptr) return;
  {
    std::lock_guard lock(mutex_);
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.key == taskKey; });
    if (slot == slots_.end()) return;
    slot->partPath = path;
  }
  // The task's own record, alive while its events come.
  const auto* record = reinterpret_cast<const DownloadTask*>(taskKey);
  // localPath is the name the part is to take: a kill just after the rename is found saved.
  setup_.archive->RecordPartial(record->url, path, size, record->localPath, record->resumeValidator);
}

void Downloads::OnPublishing(intptr_t taskKey, intptr_t size, const char* path) {
  if (!setup_.archive || taskKey == 0 || path == nullptr || size <= 0) return;
  std::string part;
  {
    std::lock_guard lock(mutex_);
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.key == taskKey; });
    if (slot == slots_.end()) return;
    part = slot->partPath;
  }
  if (part.empty()) return;
  // Whole, about to take `path`: its part is on record with its whole size and that name
  // first, so that a kill after the rename leaves a picture the next start finds saved,
  // however many ranges it came in, and one before it a part that is continued.
  const auto* record = reinterpret_cast<const DownloadTask*>(taskKey);
  setup_.archive->RecordPartial(record->url, part, size, path, record->resumeValidator);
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
    RemoveFile(record->localPath);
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
    const std::shared_ptr<DownloadQueue> queue = std::move(slot->queue);
    const int setPosition = slot->setPosition;
    slot->queue = nullptr;
    slot->key = 0;
    slot->address.clear();
    slot->partPath.clear();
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

}  // namespace pictavo
