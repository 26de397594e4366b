#pragma once
// The download queue's sets, as the queue keeps them from being queued until they are
// cleared, and one run of the queue: the sets it saves, set after set, and what it has
// done so far. Sets are added at its end while it runs (see Downloads, which runs it).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/active_page.h"
#include "app/download/queue_rows.h"
#include "app/download/queue_status.h"

namespace pictavo {

// A set for the queue: its title, and either its pictures (its page has arrived) or its
// page's address, fetched when its turn comes.
struct QueuedSet {
  std::string title;  // GBK, the row's "名称"
  std::string address;
  std::optional<std::vector<std::string>> pictures;
  std::optional<std::wstring> folder;  // made already ("开始下载" makes it at once)
  // Queued by "开始下载": with one picture at a time its pictures are numbered on from the
  // run's running number, as that button always numbered them; otherwise (and from the
  // set lists' menus) each picture's number is its place in the list.
  bool runningNumbers = false;
};

// What became of one picture of a queued set, in its list's order.
enum class PictureOutcome : uint8_t { kNone, kSaved, kSkipped, kFailed };

// A set in the queue, from its queuing until it is cleared. A pause, a stop or leaving
// keeps its pictures' outcomes, so that it goes on where it stopped.
struct QueueEntry {
  uint64_t id = 0;
  QueuedSet set;  // its pictures and folder once they are had
  QueueSetState state = QueueSetState::kWaiting;
  uint64_t run = 0;  // the run (DownloadQueue::generation) that saves it; 0: none
  // The run whose counts hold what its pictures came to so far: a run that takes a set on
  // again tells what it had done before as its own.
  uint64_t countedIn = 0;
  // The run a pause or a stop took it from, while no other has taken it on: a picture of
  // that run still arriving is its set's word.
  uint64_t haltedFrom = 0;
  int saved = 0;
  int skipped = 0;
  int failed = 0;
  int keptTotal = -1;  // the total a kept queue named, until the page comes again
  bool pageFailed = false;
  std::vector<PictureOutcome> outcomes;  // one per picture once its page has come
  // With running numbers, the number its first picture took, so that a set taken on
  // again keeps its pictures' names; 0: numbered by place.
  int firstNumber = 0;
  std::wstring firstFile;
  int firstFilePosition = 0;
  // Its run has come past it: once no picture of it is on its way, it has ended.
  bool passed = false;
};

// A picture a busy host turned away, waiting for its time to be tried again, with its
// file's folder and number as they were.
struct ReturnedPicture {
  std::string address;
  std::string host;  // HostKeyOf(address)
  std::wstring folder;
  int number = 0;
  int place = 0;  // its set's place in the queue
  uint64_t setId = 0;
  int position = 0;  // its place in its set's list
  int busyAnswers = 0;
  std::chrono::steady_clock::time_point notBefore;
};

// One run of the queue: the entries whose `run` is its generation. `counts` is guarded by
// the lock of the Downloads that runs it; `pages`, the pages whose button reads "停止下载"
// for it, belongs to the UI thread.
struct DownloadQueue {
  QueueCounts counts;
  // Which start of a queue or single picture this is (see Downloads::generation_); set
  // before the queue runs.
  uint64_t generation = 0;
  // The set the sequencer has come to, from 1: the place the status line names, which an
  // earlier set's last picture does not move back. Under the lock.
  int place = 0;
  // Pictures turned away by a busy host, in list order; under the lock. They go before the
  // next new picture once their time has come, and the queue ends only after them.
  std::vector<ReturnedPicture> returned;
  // Raised by the sequencer, under the lock, when it has run through: nothing more is added.
  bool closed = false;
  // A picture failed on a volume with no room left: no further picture or set starts,
  // and the queue ends saying why. Under the lock.
  bool diskFull = false;
  std::vector<PageWindow> pages;
  std::atomic<bool> stop{false};
  // With stop: "暂停" rather than "停止下载"; its sets wait for "继续".
  bool pausing = false;
};

}  // namespace pictavo
