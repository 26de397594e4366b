// Starting, growing and stopping the download queue, from the download button and the
// set lists' menus.

#include "app/download/downloads.h"

#include <algorithm>
#include <system_error>

#include "app/download/download_archive.h"
#include "app/download/folder_name.h"
#include "app/download/set_folder.h"
#include "app/pages/category_page.h"
#include "web/transfer/engine/transfer_service.h"

namespace pictavo {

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
  queued.runningNumbers = true;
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
    std::optional<std::wstring> folder = MakeSetFolder(setup_.programDirectory, BatchFolderName(set->title));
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
  auto queue = std::make_shared<DownloadQueue>();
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
    queue->generation = ++generation_;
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
  std::shared_ptr<DownloadQueue> queue;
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

}  // namespace pictavo
