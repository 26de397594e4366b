// A task's file: a part file taken over or created beside the target, written and
// compared at offsets, and at the end renamed to the target, kept for a later task, or
// removed.
#include "web/transfer/engine/transfer_task.h"

#include <utility>
#include <vector>

#include "web/transfer/files/free_name.h"
#include "web/transfer/files/part_file_rules.h"

namespace pictavo {
namespace {

// The bytes go to a name beside the target and take the target's name only when all of
// them are there, so a failed or stopped task never leaves a broken file that looks saved.
constexpr int kPartNameTries = 10;

std::string PartNameOf(const std::string& target, int attempt) {
  return attempt == 0 ? target + ".part" : target + ".part" + std::to_string(attempt);
}

}  // namespace

bool TransferTask::RoomFor(int64_t size) {
  const std::optional<int64_t> free = FreeDiskBytes(record_.localPath);
  if (!free || size <= *free - kKeptFreeDiskBytes) return true;
  Message("not enough disk space");
  Abort();
  return false;
}

int64_t TransferTask::TakeOverResumeFile() {
  if (record_.resumeFrom.empty()) return -1;
  std::unique_ptr<PartFile> file = PartFile::OpenExisting(record_.resumeFrom);
  const int64_t length = file ? file->Length() : -1;
  if (length < 0) return -1;
  // A longer file than the one it was kept for is stale: the task starts over in it.
  const bool continuable = length > 0 && length <= record_.resumeSize;
  {
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
    partPath_ = record_.resumeFrom;
    partTakenOver_ = true;
    if (continuable) {
      written_.Add(0, length);
      heldSize_ = record_.resumeSize;
    } else {
      startOver_ = true;
    }
  }
  // Still continuable as it was kept: a stop before the answer must not make the caller
  // forget the size it was kept for.
  ReportPartFile(continuable ? record_.resumeSize : -1);
  return continuable ? length : 0;
}

void TransferTask::StartOver() {
  std::lock_guard lock(mutex_);
  startOver_ = true;
}

void TransferTask::TakeValidator(std::string validator) { record_.resumeValidator = std::move(validator); }

void TransferTask::MarkFileGone() {
  std::lock_guard lock(mutex_);
  fileGone_ = true;
}

void TransferTask::ReportPartFile(int64_t size) {
  if (record_.keepPartial) {
    Emit(kEventPartialFile, reinterpret_cast<intptr_t>(&record_), size < 0 ? -1 : EventValue(size),
         reinterpret_cast<intptr_t>(partPath_.c_str()));
  }
}

bool TransferTask::PrepareFile(intptr_t subject) {
  std::string target = record_.localPath;
  // The handler may keep naming files that exist; it gets as many turns as the rename rule.
  for (int asked = 0;; ++asked) {
    if (target.empty() || Stopped()) return false;
    if (!LocalFileExists(target)) {
      nameBase_ = target;
      break;
    }
    if (asked >= kMaxFreeNameNumber) return false;
    const int answer = Emit(kEventFileExists, subject, 0, 0);
    if (Stopped()) return false;
    if (answer == kExistingRename) {
      std::optional<std::string> free = FindFreeName(target, LocalFileExists);
      if (!free) {
        Message("no free file name");
        return false;
      }
      nameBase_ = target;
      target = *free;
      break;
    }
    if (answer != kExistingNameChosen) return false;
    target = record_.localPath;
  }
  if (file_) {  // taken over from an earlier task: it keeps its path until the rename
    bool emptied = true;
    bool emptying = false;
    {
      std::lock_guard lock(mutex_);
      if (startOver_) {
        // Its bytes are no longer the ones it was kept with.
        emptying = true;
        startOver_ = false;
        partTouched_ = true;
        written_ = WrittenSpans{};
        heldSize_ = -1;
        emptied = file_->Truncate(0);
        if (!emptied) {
          writeFailed_ = true;
          halt_ = true;
        }
      }
    }
    if (!emptied) {
      Message("cannot write the file");
      return false;
    }
    targetPath_ = target;
    record_.localPath = target;
    // Not to be continued until a size is reported again.
    if (emptying) ReportPartFile(-1);
    return true;
  }
  for (int attempt = 0; attempt < kPartNameTries; ++attempt) {
    std::string part = PartNameOf(target, attempt);
    if (LocalFileExists(part)) continue;
    file_ = PartFile::Create(part);
    if (file_) {
      targetPath_ = target;
      partPath_ = part;
      record_.localPath = target;
      ReportPartFile(-1);
      return true;
    }
  }
  Message("cannot create the file");
  return false;
}

bool TransferTask::Write(int64_t offset, const char* data, size_t size) {
  if (file_->WriteAt(offset, data, size)) {
    std::lock_guard lock(mutex_);
    partTouched_ = true;
    written_.Add(offset, offset + static_cast<int64_t>(size));
    return true;
  }
  std::lock_guard lock(mutex_);
  partTouched_ = true;
  writeFailed_ = true;
  halt_ = true;
  return false;
}

bool TransferTask::AlreadyHolds(int64_t offset, std::string_view data) {
  std::vector<std::pair<int64_t, int64_t>> parts;
  {
    std::lock_guard lock(mutex_);
    parts = written_.Within(offset, offset + static_cast<int64_t>(data.size()));
  }
  std::string held;
  for (const auto& [from, to] : parts) {
    held.resize(static_cast<size_t>(to - from));
    if (!file_->ReadAt(from, held.data(), held.size())) return false;
    if (held != data.substr(static_cast<size_t>(from - offset), held.size())) return false;
  }
  return true;
}

std::optional<int64_t> TransferTask::Finish() {
  if (!file_) return std::nullopt;
  // A cancel does not throw away bytes that are all in: one that came as the last
  // connection was ending still finds the whole file. Not so for a body whose size no
  // answer told: it ended with the close, and a close that met a cancel proves no end.
  const bool complete =
      !stopped_ && !aborted_ && !writeFailed_ && !(cancelled_ && sizeFromEnd_) && plan_ && plan_->Complete();
  if (complete) {
    const bool closed = file_->Close();
    file_.reset();
    if (closed && Publish()) return plan_->Size();
    RemoveLocalFile(partPath_);
    return std::nullopt;
  }
  // A part taken over that nothing has touched yet stays as it came when the task ends
  // for a reason that may pass (a busy host, a 5xx, a bad head, retries used up, no room),
  // whatever keepPartial says: a later task may still continue it. A stop or a cancel
  // goes by keepPartial as below, and an answer that says the file is gone takes it too.
  bool untouched = false;
  {
    std::lock_guard lock(mutex_);
    untouched = partTakenOver_ && !partTouched_ && !fileGone_;
  }
  if (untouched && !stopped_ && !cancelled_) {
    if (!file_->Close()) RemoveLocalFile(partPath_);
    file_.reset();
    return std::nullopt;
  }
  // A stop, a cancel or a busy host keeps what a later task can continue; a failure keeps nothing.
  const bool keep =
      record_.keepPartial && (stopped_ || cancelled_ || hostBusy_) && !aborted_ && !writeFailed_ && !failed_;
  const int64_t kept = keep ? KeptLength() : 0;
  const bool cut = kept > 0 && file_->Truncate(kept);
  const bool closed = file_->Close();
  file_.reset();
  if (!cut || !closed) RemoveLocalFile(partPath_);
  return std::nullopt;
}

int64_t TransferTask::KeptLength() {
  std::lock_guard lock(mutex_);
  if (sizeFromEnd_) return 0;  // no answer told the size
  return KeptPartLength(written_, plan_ ? plan_->Size() : heldSize_, plan_ && plan_->Segments().size() > 1);
}

bool TransferTask::Publish() {
  std::string target = targetPath_;
  for (int tries = 0; tries < kMaxFreeNameNumber; ++tries) {
    Emit(kEventPublishing, reinterpret_cast<intptr_t>(&record_), EventValue(plan_->Size()),
         reinterpret_cast<intptr_t>(target.c_str()));
    if (RenameWithoutReplacing(partPath_, target)) {
      record_.localPath = target;
      return true;
    }
    if (!LocalFileExists(target)) return false;  // the rename failed for another reason
    std::optional<std::string> free = FindFreeName(nameBase_, LocalFileExists);
    if (!free) {
      Message("no free file name");
      return false;
    }
    target = *free;
  }
  return false;
}

}  // namespace pictavo
