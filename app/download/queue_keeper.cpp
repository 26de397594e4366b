/*
 * Writes the queue's unfinished sets to a file from a background thread and reads them back. A
 * change only sets a flag and wakes that thread, which takes a snapshot through a callback, turns
 * its rows into kept sets and writes them. The flag, the leaving mark and the told mark share
 * mutex_, while writeMutex_ lets one write through at a time.
 */
#include "app/download/queue_keeper.h"

#include <system_error>

#include "base/gbk_wide.h"
#include "base/utf8_wide.h"

namespace pictavo {
namespace {

// A paused set is kept as waiting; TakeKeptQueue brings each unfinished one back paused, so the
// difference is not needed.
KeptSetState KeptStateOf(QueueSetState state) {
  switch (state) {
    case QueueSetState::kWaiting:
    case QueueSetState::kPaused:
      return KeptSetState::kWaiting;
    case QueueSetState::kFetchingPage:
      return KeptSetState::kFetchingPage;
    case QueueSetState::kSaving:
      return KeptSetState::kSaving;
    case QueueSetState::kStopped:
      return KeptSetState::kStopped;
    case QueueSetState::kDone:
      return KeptSetState::kDone;
    case QueueSetState::kFailed:
      return KeptSetState::kFailed;
  }
  return KeptSetState::kWaiting;
}

// The folder's name when it lies right in the program folder; empty otherwise.
std::wstring FolderNameIn(const std::wstring& folder, const std::wstring& programDirectory) {
  if (folder.empty()) return {};
  std::wstring directory = programDirectory;
  while (!directory.empty() && (directory.back() == L'\\' || directory.back() == L'/')) directory.pop_back();
  // With the directory C:\P, the folder C:\P\Set gives Set; C:\P2\Set fails at the separator test
  // below, and C:\P\A\B is refused for its second level. The size test also keeps the index below
  // in range and the name from being empty.
  if (folder.size() <= directory.size() + 1 || folder.compare(0, directory.size(), directory) != 0) return {};
  const wchar_t apart = folder[directory.size()];
  if (apart != L'\\' && apart != L'/') return {};
  std::wstring name = folder.substr(directory.size() + 1);
  if (name.find_first_of(L"\\/") != std::wstring::npos) return {};
  return name;
}

}  // namespace

std::vector<KeptSet> KeptSetsOf(const std::vector<QueueRow>& rows, const std::wstring& programDirectory) {
  std::vector<KeptSet> sets;
  for (const QueueRow& row : rows) {
    if (QueueSetFinished(row.state)) continue;
    KeptSet set;
    set.title = WideToUtf8(GbkToWide(row.title));
    set.address = row.address;
    set.folder = WideToUtf8(FolderNameIn(row.folder, programDirectory));
    set.total = row.total < 0 ? 0 : row.total;
    set.saved = row.saved;
    set.skipped = row.skipped;
    set.failed = row.failed;
    set.state = KeptStateOf(row.state);
    set.firstNumber = row.firstNumber;
    if (Keepable(set)) sets.push_back(std::move(set));
  }
  return sets;
}

QueueKeeper::QueueKeeper(std::wstring programDirectory, std::function<QueueSnapshot()> snapshot,
                         std::function<void(const std::wstring&)> tell)
    : programDirectory_(std::move(programDirectory)),
      snapshot_(std::move(snapshot)),
      tell_(std::move(tell)),
      file_(programDirectory_) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: changes are written when the program leaves.
  }
}

QueueKeeper::~QueueKeeper() {
  {
    std::lock_guard lock(mutex_);
    leaving_ = true;
  }
  wake_.notify_all();
  // Run leaves without writing, so the last change is written after the join, when the thread can
  // no longer write beside it.
  if (thread_.joinable()) thread_.join();
  WriteNow();
}

KeptQueue QueueKeeper::Read() { return file_.Read(); }

void QueueKeeper::Changed() {
  {
    std::lock_guard lock(mutex_);
    changed_ = true;
  }
  wake_.notify_all();
}

void QueueKeeper::WriteNow() {
  {
    std::lock_guard lock(mutex_);
    if (!changed_) return;
  }
  WriteOnce();
}

void QueueKeeper::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return changed_ || leaving_; });
    if (leaving_) return;
    lock.unlock();
    WriteOnce();
    // Changes that come meanwhile wait for the next write.
    lock.lock();
    // Only leaving ends this pause early: ten changes within it become one write.
    wake_.wait_for(lock, kKeepSpacing, [&] { return leaving_; });
    if (leaving_) return;
  }
}

void QueueKeeper::WriteOnce() {
  std::lock_guard write(writeMutex_);
  {
    std::lock_guard lock(mutex_);
    // Cleared before the snapshot: a change made during the write sets it again and gets a write
    // of its own. Cleared afterwards, that change would be lost.
    changed_ = false;
  }
  // mutex_ is free here, since the snapshot takes the queue's lock and Changed is called with that
  // lock held; taking the two in opposite orders could deadlock.
  const KeptQueueWrite written = file_.Write(KeptSetsOf(snapshot_().rows, programDirectory_));
  // A file not ours to replace was told of when it was read: nothing more to say.
  const std::wstring text = KeptQueueWriteText(written.result);
  if (text.empty()) return;
  bool tell = false;
  {
    std::lock_guard lock(mutex_);
    tell = !told_;
    told_ = true;
  }
  if (tell && tell_) tell_(text);
}

}  // namespace pictavo
