// The queue window's commands: pause and continue, a set removed, moved or asked for
// again, the done ones cleared.

#include "app/download/downloads.h"

#include <algorithm>

namespace pictavo {

void Downloads::PauseQueue() {
  {
    std::lock_guard lock(mutex_);
    paused_ = true;
  }
  StopRun(true);
}

void Downloads::ContinueQueue() {
  bool running = false;
  int added = 0;
  {
    std::lock_guard lock(mutex_);
    paused_ = false;
    running = batch_ && !batch_->closed && !batch_->stop;
    const uint64_t run = running ? batch_->generation : 0;
    for (QueueEntry& entry : entries_) {
      if (entry.state != QueueSetState::kPaused && entry.state != QueueSetState::kStopped) continue;
      entry.state = QueueSetState::kWaiting;
      entry.passed = false;
      entry.run = run;
      ++added;
    }
    if (added == 0) return;
    if (running) batch_->counts.sets += added;
    QueueChangedLocked();
  }
  if (running) {
    taskEnded_->notify_all();
    return;
  }
  StartQueue(PageWindow{});
}

bool Downloads::RemoveSet(uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const QueueEntry& e) { return e.id == id; });
    if (it == entries_.end()) return false;
    // A set on its way has pictures in flight and a folder being filled: it stays.
    if (it->state != QueueSetState::kWaiting && it->state != QueueSetState::kPaused &&
        it->state != QueueSetState::kStopped && !QueueSetFinished(it->state)) {
      return false;
    }
    const bool inRun = batch_ && it->run == batch_->generation && it->state == QueueSetState::kWaiting;
    if (inRun) --batch_->counts.sets;
    entries_.erase(it);
    QueueChangedLocked();
  }
  taskEnded_->notify_all();  // a sequencer waiting for its last sets may be through
  return true;
}

bool Downloads::MoveSet(uint64_t id, int by) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const QueueEntry& e) { return e.id == id; });
  if (it == entries_.end() || by == 0) return false;
  const auto from = it - entries_.begin();
  const auto to = std::clamp<std::ptrdiff_t>(from + by, 0, static_cast<std::ptrdiff_t>(entries_.size()) - 1);
  if (to == from) return false;
  // The set keeps its id and what it has done; only the order the run takes them in moves.
  if (to < from) {
    std::rotate(entries_.begin() + to, entries_.begin() + from, entries_.begin() + from + 1);
  } else {
    std::rotate(entries_.begin() + from, entries_.begin() + from + 1, entries_.begin() + to + 1);
  }
  QueueChangedLocked();
  return true;
}

bool Downloads::RetryFailed(uint64_t id) {
  bool running = false;
  {
    std::lock_guard lock(mutex_);
    QueueEntry* entry = EntryLocked(id);
    if (!entry || (entry->failed == 0 && !entry->pageFailed)) return false;
    const bool halted = entry->state == QueueSetState::kPaused || entry->state == QueueSetState::kStopped;
    if (!QueueSetFinished(entry->state) && !halted) return false;
    running = batch_ && !batch_->closed && !batch_->stop;
    // Asked again within the run that counted them: they are its failures no more.
    const bool countedHere = running && entry->countedIn == batch_->generation;
    int retried = 0;
    for (PictureOutcome& outcome : entry->outcomes) {
      if (outcome == PictureOutcome::kFailed) {
        outcome = PictureOutcome::kNone;
        ++retried;
      }
    }
    if (countedHere) {
      batch_->counts.failed -= retried;
      if (entry->pageFailed) --batch_->counts.failedSets;
    }
    entry->failed = 0;
    if (entry->pageFailed) entry->set.pictures.reset();  // its page is asked for again
    entry->pageFailed = false;
    // A paused or stopped set waits for "继续" still, its failed pictures with it.
    if (halted) {
      QueueChangedLocked();
      return true;
    }
    const bool inRun = running && entry->run == batch_->generation;
    entry->state = QueueSetState::kWaiting;
    entry->passed = false;
    entry->run = running ? batch_->generation : 0;
    if (running && !inRun) ++batch_->counts.sets;
    QueueChangedLocked();
  }
  if (running) {
    taskEnded_->notify_all();
    return true;
  }
  return StartQueue(PageWindow{});
}

void Downloads::HoldRunOpen() {
  std::lock_guard lock(mutex_);
  ++runHolds_;
}

void Downloads::ReleaseRunOpen() {
  {
    std::lock_guard lock(mutex_);
    if (runHolds_ > 0) --runHolds_;
  }
  taskEnded_->notify_all();  // a run waiting only for the hold ends now
}

void Downloads::ClearFinished() {
  std::lock_guard lock(mutex_);
  const auto gone = std::remove_if(entries_.begin(), entries_.end(),
                                   [](const QueueEntry& entry) { return entry.state == QueueSetState::kDone; });
  if (gone == entries_.end()) return;
  entries_.erase(gone, entries_.end());
  QueueChangedLocked();
}

}  // namespace pictavo
