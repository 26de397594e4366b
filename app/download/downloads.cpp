#include "app/download/downloads.h"

#include <algorithm>

#include "app/download/download_archive.h"
#include "app/download/queue_keeper.h"
#include "web/transfer/engine/download_task.h"
#include "web/transfer/engine/transfer_service.h"

namespace pictavo {

Downloads::Downloads(DownloadsSetup setup, TransferService& transfer, DownloadTask& task)
    : setup_(std::move(setup)), transfer_(transfer), task_(task), hosts_(setup_.hostWaits) {
  slots_.reserve(kMostPicturesAtOnce);
  slots_.push_back(Slot{});
  slots_.front().service = &transfer_;
  TakeKeptQueue();
  route_ = std::make_unique<TransferEventRoute>(static_cast<TransferEventSink&>(*this));
}

Downloads::~Downloads() {
  Shutdown();
  route_.reset();
  keeper_.reset();
}

void Downloads::Shutdown() {
  StopBatch();
  fetchers_.Stop(std::chrono::milliseconds(0));
  if (sequencer_.joinable()) sequencer_.join();
  // Every picture still in flight is cut now rather than left to arrive, and its end is
  // taken here, while the slots still know its address and file: a picture whose last
  // byte is in is renamed and goes on record, one cut keeps its part for the next run.
  std::vector<std::pair<TransferService*, intptr_t>> inFlight;
  {
    std::lock_guard lock(mutex_);
    for (const Slot& slot : slots_) {
      if (slot.key != 0) inFlight.emplace_back(slot.service, slot.key);
    }
  }
  for (const auto& [service, key] : inFlight) service->Cancel(key, 0);
  {
    std::unique_lock lock(mutex_);
    taskEnded_->wait_for(lock, kLeaveWait, [&] {
      return std::none_of(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.key != 0; });
    });
  }
  // The services beside the program's own go while their slots stay, so that an end that
  // still comes finds what it needs; each waits for its task's threads. Only then do the
  // slots go.
  std::vector<std::unique_ptr<TransferService>> owned;
  {
    std::lock_guard lock(mutex_);
    for (Slot& slot : slots_) {
      if (slot.owned) owned.push_back(std::move(slot.owned));
    }
  }
  owned.clear();
  {
    std::lock_guard lock(mutex_);
    slots_.resize(1);
  }
  KeepQueueNow();
}

void Downloads::KeepQueueNow() {
  if (keeper_) keeper_->WriteNow();
}

void Downloads::SetParallel(int count) {
  parallel_ = std::clamp(count, 1, kMostPicturesAtOnce);
  {
    std::lock_guard lock(mutex_);
    hosts_.SetCeiling(parallel_);
  }
  taskEnded_->notify_all();  // a sequencer waiting for a slot may have one now
}

bool Downloads::QueueTakesSets() const {
  std::lock_guard lock(mutex_);
  return batch_ && !batch_->closed && !batch_->stop;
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

void Downloads::TellIfArchiveLost() {
  if (!setup_.archive || setup_.archive->Keeping() || archiveLossTold_.exchange(true)) return;
  SetStatus(L"提示：无法保存下载记录，已下载的图片下次不能跳过");
}

}  // namespace pictavo
