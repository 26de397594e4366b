// The downloads' status line: a running queue's counts change it at most every
// countSpacing, the latest one held back until its time comes; any other text at once.

#include "app/download/downloads.h"

#include <algorithm>

#include "base/gbk_wide.h"

namespace pictavo {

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

void Downloads::ShowCountLocked(const std::shared_ptr<DownloadQueue>& queue, const std::wstring& text) {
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

}  // namespace pictavo
