// Starting, growing and stopping the download queue.

#include "app/download/downloads.h"

#include <algorithm>
#include <system_error>

#include "app/download/download_archive.h"
#include "base/ui_task.h"
#include "web/transfer/engine/transfer_service.h"

namespace pictavo {

Downloads::Added Downloads::AddToQueue(PageWindow clicked, std::vector<QueuedSet> sets, bool holdWhilePaused) {
  int added = 0;
  int total = 0;
  bool running = false;
  bool held = false;
  {
    std::lock_guard lock(mutex_);
    running = batch_ && !batch_->closed && !batch_->stop;
    held = holdWhilePaused && paused_ && !running;
    const uint64_t run = running ? batch_->generation : 0;
    for (QueuedSet& set : sets) {
      const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const QueueEntry& entry) {
        return entry.set.address == set.address && entry.set.title == set.title;
      });
      // A set pressed again while the queue saves it would be saved twice.
      if (same != entries_.end() && running && same->run == run) continue;
      QueueEntry entry;
      if (same != entries_.end()) {
        // Queued again: one row, started afresh, as a set pressed again always was (the
        // record skips what it saved, its parts are continued). Only "继续" takes a set on
        // where it stopped.
        entry.id = same->id;
        entries_.erase(same);
        entry.set = std::move(set);
      } else {
        entry.id = nextEntryId_++;
        entry.set = std::move(set);
      }
      entry.state = held ? QueueSetState::kPaused : QueueSetState::kWaiting;
      entry.passed = false;
      entry.run = run;
      entries_.push_back(std::move(entry));
      ++added;
    }
    if (running) {
      batch_->counts.sets += added;
      total = batch_->counts.sets;
      if (added > 0 && std::find(batch_->pages.begin(), batch_->pages.end(), clicked) == batch_->pages.end()) {
        batch_->pages.push_back(clicked);
      }
    }
    if (added > 0) QueueChangedLocked();
  }
  if (added == 0) {
    SetStatus(L"提示：该套图已在下载队列中");
    return Added::kAlreadyQueued;
  }
  if (held) return Added::kHeld;
  if (!running) return Added::kNoQueue;
  taskEnded_->notify_all();
  SetStatus(L"提示：已加入下载队列，共" + std::to_wstring(total) + L"套");
  return Added::kAdded;
}

bool Downloads::StartQueue(PageWindow clicked) {
  auto queue = std::make_shared<DownloadQueue>();
  if (clicked) queue->pages.push_back(clicked);

  finishedCount_ = 0;
  if (sequencer_.joinable()) sequencer_.join();  // a finished or stopped one: it ends at once
  std::vector<intptr_t> singles;
  {
    std::lock_guard lock(mutex_);
    // One queue at a time; one that has just run through gives way at once.
    if (batch_ && !batch_->closed) {
      for (QueueEntry& entry : entries_) {
        if (entry.state == QueueSetState::kWaiting && entry.run == 0) entry.state = QueueSetState::kStopped;
      }
      QueueChangedLocked();
      return false;
    }
    queue->generation = ++generation_;
    // Every set waiting for a run is this one's.
    for (QueueEntry& entry : entries_) {
      if (entry.state == QueueSetState::kWaiting && entry.run == 0) entry.run = queue->generation;
      if (entry.run == queue->generation) ++queue->counts.sets;
    }
    batch_ = queue;
    latest_ = queue;
    for (const Slot& slot : slots_) {
      if (slot.key != 0 && !slot.queue) singles.push_back(slot.key);
    }
    QueueChangedLocked();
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
      HaltRunEntriesLocked(*queue, QueueSetState::kStopped);
    }
    SetStatus(L"提示：无法启动下载，请稍后再试！");
    return false;
  }
  return true;
}

void Downloads::StopBatch() { StopRun(false); }

void Downloads::StopRun(bool pausing) {
  std::shared_ptr<DownloadQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = std::move(batch_);
    batch_ = nullptr;
  }
  if (!queue) return;
  {
    std::lock_guard lock(taskMutex_);  // no task of this queue is added after this
    queue->pausing = pausing;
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
    HaltRunEntriesLocked(*queue, pausing ? QueueSetState::kPaused : QueueSetState::kStopped);
  }
  // A picture that waits for a dead host would hold its service for an hour: it goes. A
  // pause cuts the arriving ones too; they keep their parts for "继续".
  for (const auto& [service, key] : inFlight) {
    if (pausing) {
      service->Cancel(key, 0);
    } else {
      service->Cancel(key);
    }
  }
  taskEnded_->notify_all();
  // Every button that was stopping it reads "开始下载" again.
  if (OnUiThread() && setup_.pagesReleased) setup_.pagesReleased(queue->pages);
}

}  // namespace pictavo
