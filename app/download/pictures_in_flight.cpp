// The pictures in flight: one a slot, each slot with a transfer service of its own, and
// what the archive says of a picture before it takes one.

#include "app/download/downloads.h"

#include <algorithm>

#include "app/download/download_archive.h"
#include "app/download/picture_path.h"
#include "base/utf8_wide.h"
#include "web/transfer/engine/download_task.h"
#include "web/transfer/engine/transfer_service.h"
#include "web/transfer/http/address_normal_form.h"

namespace pictavo {

PicturePlan Downloads::PlanPicture(const std::string& address, const std::wstring& folder, bool maySkip) const {
  if (!setup_.archive || address.empty()) return PicturePlan{};
  {
    // The same address in flight (a set that lists a picture twice): its part file is
    // that task's, neither to continue nor to remove.
    std::lock_guard lock(mutex_);
    if (InFlightLocked(address)) return PicturePlan{};
  }
  return PlanFromArchive(*setup_.archive, address, folder, maySkip);
}

int Downloads::FreeSlotLocked() {
  const size_t wanted = static_cast<size_t>(parallel_.load());
  // A choice lowered while pictures are in flight leaves them in slots past it: no new
  // one goes until fewer than the choice are left, or one at a time would send a busy
  // host a second request beside the one it serves, and that picture fail at its "503".
  const auto inFlight = std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.key != 0; });
  if (static_cast<size_t>(inFlight) >= wanted) return -1;
  for (size_t i = 0; i < wanted; ++i) {
    if (i == slots_.size()) {
      Slot slot;
      slot.owned = setup_.makeService ? setup_.makeService(transfer_)
                                      : std::make_unique<TransferService>(TransferServiceOptions{}, transfer_);
      if (!slot.owned) return -1;
      slot.service = slot.owned.get();
      slots_.push_back(std::move(slot));
    }
    if (slots_[i].key == 0) return static_cast<int>(i);
  }
  return -1;
}

bool Downloads::InFlightLocked(const std::string& address) const {
  if (address.empty()) return false;
  // The same picture however the set spells it: the slots hold the normal form.
  const std::string normal = NormalAddress(address);
  return std::any_of(slots_.begin(), slots_.end(),
                     [&](const Slot& slot) { return slot.key != 0 && slot.address == normal; });
}

bool Downloads::QueueHasTasksLocked(const std::shared_ptr<DownloadQueue>& queue) const {
  return !queue->returned.empty() || std::any_of(slots_.begin(), slots_.end(), [&](const Slot& slot) {
    return slot.key != 0 && slot.queue == queue;
  });
}

int Downloads::NumberPictureLocked(bool runningNumber, int place) {
  ++fileNumber_;
  return runningNumber ? fileNumber_ : place;
}

bool Downloads::HostHasRoomLocked(const std::string& host, bool returned) const {
  return parallel_ <= 1 || (returned ? hosts_.HasRoomForReturned(host) : hosts_.HasRoom(host));
}

bool Downloads::AddPictureTask(size_t slot, const std::string& address, const std::wstring& folder, int number,
                               const PicturePlan& plan, const std::shared_ptr<DownloadQueue>& queue, int position,
                               int place, uint64_t setId, int busyAnswers) {
  std::lock_guard lock(taskMutex_);
  if (queue && queue->stop) return false;  // a stop that came while the sequencer was on its way here
  std::lock_guard countLock(mutex_);
  UsePictureDownloadValues(task_);
  // Several pictures at once: each on one connection, rather than each split in ranges.
  if (parallel_ > 1) task_.maxConnections = 1;
  task_.url = address;
  task_.localPath = WideToUtf8(PictureFilePath(folder, number));  // the record carries paths as UTF-8
  task_.eventCallback = TransferEventRoute::Routine();
  // A part file is kept for later only where the archive can say where it is.
  task_.keepPartial = setup_.archive != nullptr && setup_.archive->Keeping();
  task_.resumeFrom = plan.resumeFrom;
  task_.resumeSize = plan.resumeSize;
  // Several at once share out the host's connections here: a host that turns a picture
  // away ends its task at once, and the picture waits its turn in the queue. One at a time
  // (and a single picture) keeps the service's own waits and retries, except for a picture
  // the host has turned away already: it goes on waiting for the host after the choice
  // has become one at a time, instead of failing at its next busy answer.
  const bool hostCounted = queue != nullptr && (parallel_ > 1 || busyAnswers > 0);
  task_.hostBusyEndsTask = hostCounted;
  task_.resumeValidator = plan.resumeValidator;  // the shared record keeps no earlier picture's
  Slot& target = slots_[slot];
  intptr_t key = 0;
  // mutex_ is held: the end event, which takes it, cannot be handled before the key is kept.
  if (!target.service->AddTask(task_, &key)) return false;
  target.key = key;
  target.address = NormalAddress(address);
  target.partPath.clear();
  target.queue = queue;
  target.generation = queue ? queue->generation : ++generation_;
  target.position = position;
  target.hostCounted = hostCounted;
  target.host = hostCounted ? HostKeyOf(address) : std::string();
  target.folder = folder;
  target.number = number;
  target.place = place;
  target.setId = setId;
  target.busyAnswers = busyAnswers;
  target.retryAfterMs = -1;
  target.recordedPath.clear();
  if (hostCounted) hosts_.Started(target.host);
  return true;
}

}  // namespace pictavo
