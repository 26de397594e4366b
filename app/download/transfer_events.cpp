// What the transfer service tells of the pictures in flight: a part file left, a retry,
// and the end, recorded, counted and shown.

#include "app/download/downloads.h"

#include <algorithm>

#include "app/download/disk_files.h"
#include "app/download/download_archive.h"
#include "base/utf8_wide.h"
#include "web/transfer/engine/download_task.h"

namespace pictavo {

void Downloads::OnPartialFile(intptr_t taskKey, int64_t size, std::string_view path) {
  if (!setup_.archive || path.empty()) return;
  {
    std::lock_guard lock(mutex_);
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.key == taskKey; });
    if (slot == slots_.end()) return;
    slot->partPath = path;
  }
  const DownloadTask& record = TaskRecordOf(taskKey);
  // localPath is the name the part is to take: a kill just after the rename is found saved.
  setup_.archive->RecordPartial(record.url, std::string(path), size, record.localPath, record.resumeValidator);
}

void Downloads::OnHostBusy(intptr_t taskKey, std::optional<int64_t> retryAfterMs) {
  std::lock_guard lock(mutex_);
  const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.key == taskKey; });
  if (slot != slots_.end()) slot->retryAfterMs = static_cast<intptr_t>(retryAfterMs.value_or(-1));
}

void Downloads::OnPublishing(intptr_t taskKey, int64_t size, std::string_view finalPath) {
  if (!setup_.archive || finalPath.empty() || size <= 0) return;  // an empty answer is no picture
  const std::string path(finalPath);
  std::string part;
  {
    std::lock_guard lock(mutex_);
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.key == taskKey; });
    if (slot == slots_.end()) return;
    part = slot->partPath;
  }
  const DownloadTask& record = TaskRecordOf(taskKey);
  // Whole, about to take `path`: its part goes on record with its whole size first, so
  // that a kill before the rename leaves a part the next start continues from its end,
  // however many ranges it came in.
  if (!part.empty()) setup_.archive->RecordPartial(record.url, part, size, path, record.resumeValidator);
  // Whatever ends the program from here on, the picture under its final name is on record.
  if (!setup_.archive->RecordSaved(record.url, path, size)) {
    TellIfArchiveLost();
    return;
  }
  std::lock_guard lock(mutex_);
  const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.key == taskKey; });
  if (slot != slots_.end()) slot->recordedPath = path;
}

bool Downloads::ReturnPictureLocked(const Slot& slot, const std::shared_ptr<DownloadQueue>& queue) {
  const int busyAnswers = slot.busyAnswers + 1;
  std::optional<std::chrono::milliseconds> retryAfter;
  if (slot.retryAfterMs >= 0) retryAfter = std::chrono::milliseconds(slot.retryAfterMs);
  const HostAllowance::Answer answer =
      hosts_.TurnedAway(slot.host, busyAnswers, retryAfter, std::chrono::steady_clock::now());
  if (answer.verdict == HostAllowance::Verdict::kHostGivenUp) {
    // The host's other pictures turned away fail with this one; those not tried yet fail
    // when their turn comes.
    auto& returned = queue->returned;
    const auto gone = std::stable_partition(returned.begin(), returned.end(),
                                            [&](const ReturnedPicture& picture) { return picture.host != slot.host; });
    for (auto it = gone; it != returned.end(); ++it) {
      CountPictureLocked(*queue, it->setId, it->position, PictureOutcome::kFailed);
    }
    returned.erase(gone, returned.end());
  }
  if (answer.verdict != HostAllowance::Verdict::kTryAgain || queue->stop) return false;
  ReturnedPicture picture{slot.address, slot.host,     slot.folder, slot.number,     slot.place,
                          slot.setId,   slot.position, busyAnswers, answer.notBefore};
  // In list order: an earlier picture goes first once its time has come.
  const auto at = std::upper_bound(queue->returned.begin(), queue->returned.end(), picture,
                                   [](const ReturnedPicture& a, const ReturnedPicture& b) {
                                     return std::pair(a.place, a.position) < std::pair(b.place, b.position);
                                   });
  queue->returned.insert(at, std::move(picture));
  return true;
}

void Downloads::OnTaskEnded(intptr_t taskKey, const TaskEnd& end) {
  bool saved = end.saved;
  const int64_t size = end.size;
  const bool hostBusy = end.hostBusy;
  bool ours = false;
  std::string recordedPath;
  {
    std::lock_guard lock(mutex_);
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.key == taskKey; });
    ours = slot != slots_.end();
    if (ours) recordedPath = slot->recordedPath;
  }
  const DownloadTask* record = ours ? &TaskRecordOf(taskKey) : nullptr;
  if (saved && size == 0 && record) {
    // An empty answer is no picture: no empty file under a picture's name, and it counts
    // as failed, to be asked for again next time.
    RemoveFile(record->localPath);
    saved = false;
  }
  // Its line went on record before the rename; a name other than the one on record (or
  // none) is recorded now, before anyone hears of the end: a count the user saw is on record.
  if (saved && record && setup_.archive && size > 0 && recordedPath != record->localPath &&
      !setup_.archive->RecordSaved(record->url, record->localPath, size)) {
    TellIfArchiveLost();
  }
  // Asked before the lock: a system call, and only for a picture that failed.
  const bool noRoom = !saved && !hostBusy && record && VolumeNearlyFull(record->localPath);
  {
    // Counted and told before the task is let go, under the lock the sequencer waits with:
    // once it sees the task ended, the counts are final and this status is out, so its
    // "提示：下载已完成！" can neither miss a failure nor be followed by a count.
    std::lock_guard lock(mutex_);
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.key == taskKey; });
    if (slot == slots_.end()) return;  // not a task of ours
    const std::shared_ptr<DownloadQueue> queue = std::move(slot->queue);
    // A stopped queue's last picture, or a single one, must not write over what a newer
    // queue or picture has said.
    const bool newest = slot->generation == generation_;
    if (slot->hostCounted && hostBusy && queue && ReturnPictureLocked(*slot, queue)) {
      // Nothing to count or tell: the picture waits in the queue.
      slot->queue = nullptr;
      slot->key = 0;
      slot->address.clear();
      slot->partPath.clear();
      slot->hostCounted = false;
      taskEnded_->notify_all();
      return;
    }
    if (slot->hostCounted && !hostBusy) hosts_.Ended(slot->host, saved);
    slot->hostCounted = false;
    slot->queue = nullptr;
    slot->key = 0;
    slot->address.clear();
    slot->partPath.clear();
    if (queue) {
      // One a stop or a pause cut is left to do in its set, to go on from its part.
      const bool cut = !saved && queue->stop;
      const PictureOutcome outcome = saved ? PictureOutcome::kSaved : PictureOutcome::kFailed;
      CountPictureLocked(*queue, slot->setId, slot->position, outcome, size,
                         record ? Utf8ToWide(recordedPath.empty() ? record->localPath : recordedPath) : std::wstring(),
                         cut);
      if (!saved && noRoom && !queue->stop) queue->diskFull = true;
    }
    if (newest && !saved) {
      // A stopped queue's picture that was cancelled or failed: the line said it was being
      // retried, and nothing will follow to say otherwise.
      if (!queue) {
        SetStatusLocked(L"提示：下载失败");
      } else if (queue->stop) {
        SetStatusLocked(QueueCountText(queue->counts, queue->place));
      }
    } else if (newest) {
      finishedCount_ = queue ? queue->counts.saved : 1;
      ShowCountLocked(queue, queue ? QueueCountText(queue->counts, queue->place) : L"提示：已下载1张");
    }
  }
  taskEnded_->notify_all();
}

void Downloads::OnRetrying(intptr_t taskKey, int tries) {
  std::wstring status;
  {
    std::lock_guard lock(mutex_);
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.key == taskKey; });
    if (slot == slots_.end()) return;
    // Being cancelled, or something newer owns the status line.
    if (slot->generation != generation_ || (slot->queue && slot->queue->stop)) return;
    status = slot->queue ? L"提示：第" + std::to_wstring(slot->position) + L"张连接失败，正在第" +
                               std::to_wstring(tries) + L"次重试…"
                         : L"提示：连接失败，正在第" + std::to_wstring(tries) + L"次重试…";
  }
  SetStatus(status);
}

}  // namespace pictavo
