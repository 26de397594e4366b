// The queue's sets over all its runs: what each has done, when it has ended, the rows the
// window reads, and the sets kept from the last run.

#include "app/download/downloads.h"

#include <algorithm>

#include "app/download/queue_keeper.h"
#include "base/gbk_wide.h"
#include "base/utf8_wide.h"

namespace pictavo {

// The pointer leads into entries_, so it holds only while mutex_ is kept and no set is added,
// erased or moved; null means no set has this id.
QueueEntry* Downloads::EntryLocked(uint64_t id) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const QueueEntry& e) { return e.id == id; });
  return it == entries_.end() ? nullptr : &*it;
}

// Sets are taken in queue order, so MoveSet changes which comes next. The place counts each set of
// this run up to the one found, ended ones too: with two sets done and the third waiting it is 3.
// When none waits, null comes back and place is left as it was.
QueueEntry* Downloads::NextWaitingLocked(const DownloadQueue& queue, int* place) {
  int runPlace = 0;
  for (QueueEntry& entry : entries_) {
    if (entry.run != queue.generation) continue;
    ++runPlace;
    if (entry.state != QueueSetState::kWaiting) continue;
    if (place) *place = runPlace;
    return &entry;
  }
  return nullptr;
}

void Downloads::CountPictureLocked(DownloadQueue& queue, uint64_t setId, int position, PictureOutcome outcome,
                                   int64_t bytes, const std::wstring& file, bool cut) {
  // The run's counts take this ending before its set is looked up, so it counts even when the set
  // is gone. A cut picture adds one to the run's failures whatever its outcome, while its set's
  // own outcome stays untouched.
  if (cut || outcome == PictureOutcome::kFailed) ++queue.counts.failed;
  if (!cut && outcome == PictureOutcome::kSaved) ++queue.counts.saved;
  if (!cut && outcome == PictureOutcome::kSkipped) ++queue.counts.skipped;
  // A stopped or paused run's late picture counts for its set until another run has taken
  // the set on; that one finds it in the record.
  QueueEntry* entry = EntryLocked(setId);
  const bool ours =
      entry && (entry->run == queue.generation || (entry->run == 0 && entry->haltedFrom == queue.generation));
  // Positions start at 1: of 5 outcomes, 1 to 5 pass, and 0 or 6 stop here. The run's counts may
  // have changed all the same, so the version still rises, without a write.
  if (cut || !ours || position < 1 || static_cast<size_t>(position) > entry->outcomes.size()) {
    QueueChangedLocked(false);
    return;
  }
  PictureOutcome& was = entry->outcomes[static_cast<size_t>(position - 1)];
  // Only the first outcome at a position counts, so a second report adds nothing to the set's
  // sums; RetryFailed puts failed ones back to kNone.
  if (was == PictureOutcome::kNone) {
    was = outcome;
    if (outcome == PictureOutcome::kSaved) ++entry->saved;
    if (outcome == PictureOutcome::kSkipped) ++entry->skipped;
    if (outcome == PictureOutcome::kFailed) ++entry->failed;
    ++picturesEnded_;
    if (outcome == PictureOutcome::kSaved) bytesSaved_ += std::max<int64_t>(bytes, 0);
    // Pictures may end out of order: if 3 ends first and then 1, the first file becomes that of 1,
    // and 2 leaves it so.
    if (!file.empty() && outcome != PictureOutcome::kFailed &&
        (entry->firstFile.empty() || position < entry->firstFilePosition)) {
      entry->firstFile = file;
      entry->firstFilePosition = position;
    }
  }
  const QueueSetState before = entry->state;
  SettleEntryLocked(*entry);
  // A set that ended is kept no more; a count alone is not worth a write.
  QueueChangedLocked(entry->state != before);
}

// A set ends only once passed is set and no outcome is kNone. An empty list has none open, so a
// passed set without pictures ends at once.
void Downloads::SettleEntryLocked(QueueEntry& entry) {
  if (!entry.passed || (entry.state != QueueSetState::kSaving && entry.state != QueueSetState::kFetchingPage)) return;
  if (std::any_of(entry.outcomes.begin(), entry.outcomes.end(),
                  [](PictureOutcome outcome) { return outcome == PictureOutcome::kNone; })) {
    return;
  }
  entry.state = entry.failed > 0 || entry.pageFailed ? QueueSetState::kFailed : QueueSetState::kDone;
}

// Ended sets keep their run and state. For the others run goes to 0, which lets StartQueue claim
// them once they wait again; haltedFrom must be taken before that, so that late pictures still
// find their set.
void Downloads::HaltRunEntriesLocked(const DownloadQueue& queue, QueueSetState state) {
  for (QueueEntry& entry : entries_) {
    if (entry.run != queue.generation || QueueSetFinished(entry.state)) continue;
    entry.state = state;
    entry.passed = false;
    entry.haltedFrom = entry.run;
    entry.run = 0;
  }
  QueueChangedLocked();
}

// Runs under mutex_, which Snapshot takes too; the keeper is therefore only marked here, and its
// own thread reads the rows later.
void Downloads::QueueChangedLocked(bool keep) {
  ++version_;
  if (keeper_ && keep) keeper_->Changed();
  if (setup_.queueChanged) setup_.queueChanged();
}

QueueSnapshot Downloads::Snapshot() const {
  std::lock_guard lock(mutex_);
  QueueSnapshot snapshot;
  snapshot.rows.reserve(entries_.size());
  for (const QueueEntry& entry : entries_) {
    QueueRow row;
    row.id = entry.id;
    row.title = entry.set.title;
    row.address = entry.set.address;
    row.folder = entry.set.folder.value_or(std::wstring());
    row.firstFile = entry.firstFile;
    row.total = entry.set.pictures ? static_cast<int>(entry.set.pictures->size()) : entry.keptTotal;
    row.saved = entry.saved;
    row.skipped = entry.skipped;
    row.failed = entry.failed;
    row.state = entry.state;
    row.pageFailed = entry.pageFailed;
    row.firstNumber = entry.firstNumber;
    snapshot.resumable =
        snapshot.resumable || entry.state == QueueSetState::kPaused || entry.state == QueueSetState::kStopped;
    snapshot.rows.push_back(std::move(row));
  }
  snapshot.running = batch_ != nullptr && !batch_->stop && !batch_->closed;
  // latest_ outlives batch_, which StopRun clears, so the last run's counts can still be read.
  if (latest_) snapshot.counts = latest_->counts;
  snapshot.picturesEnded = picturesEnded_;
  snapshot.bytesSaved = bytesSaved_;
  snapshot.version = version_;
  return snapshot;
}

QueueSummary Downloads::Summary() const {
  std::lock_guard lock(mutex_);
  QueueSummary summary;
  QueueProgressCount progress;
  for (const QueueEntry& entry : entries_) {
    const int total = entry.set.pictures ? static_cast<int>(entry.set.pictures->size()) : entry.keptTotal;
    progress.Add(total, entry.saved + entry.skipped + entry.failed, entry.state);
    summary.resumable =
        summary.resumable || entry.state == QueueSetState::kPaused || entry.state == QueueSetState::kStopped;
  }
  summary.progress = progress.Result();
  summary.running = batch_ != nullptr && !batch_->stop && !batch_->closed;
  if (latest_) summary.counts = latest_->counts;
  return summary;
}

// The file is read before mutex_ is taken, and nothing is marked as changed here, so taking the
// sets over causes no write by itself.
void Downloads::TakeKeptQueue() {
  if (!setup_.keepQueue || setup_.programDirectory.empty()) return;
  keeper_ = std::make_unique<QueueKeeper>(
      setup_.programDirectory, [this] { return Snapshot(); },
      [setStatus = setup_.setStatus](const std::wstring& text) {
        if (setStatus) setStatus(WideToGbk(text));
      });
  KeptQueue kept = keeper_->Read();
  std::lock_guard lock(mutex_);
  for (const KeptSet& set : kept.sets) {
    if (set.state == KeptSetState::kDone || set.state == KeptSetState::kFailed) continue;
    QueueEntry entry;
    entry.id = nextEntryId_++;
    entry.set.title = WideToGbk(Utf8ToWide(set.title));
    entry.set.address = set.address;
    if (!set.folder.empty()) entry.set.folder = setup_.programDirectory + L"\\" + Utf8ToWide(set.folder);
    entry.state = QueueSetState::kPaused;
    entry.saved = set.saved;
    entry.skipped = set.skipped;
    entry.failed = set.failed;
    // KeptSetsOf stores an unknown total as 0; turned back into -1, it lets the progress use the
    // average instead.
    entry.keptTotal = set.total > 0 ? set.total : -1;
    entry.firstNumber = set.firstNumber;
    entries_.push_back(std::move(entry));
  }
  if (kept.problem != KeptQueueProblem::kNone) {
    keptText_ = KeptQueueProblemText(kept);
  } else if (!entries_.empty()) {
    keptText_ = L"提示：上次还有" + std::to_wstring(entries_.size()) + L"套未下载完，点‘继续’接着下载";
  }
}

}  // namespace pictavo
