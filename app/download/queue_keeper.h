#pragma once
// Keeps the queue's unfinished sets beside the program for the next start. A thread of
// its own writes the latest rows once they have changed, at most every kKeepSpacing, so
// the window's thread never waits for the disk; a kill between two writes leaves the
// earlier one, whose sets the record then skips where they were saved meanwhile.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/download/kept_queue.h"
#include "app/download/kept_queue_file.h"
#include "app/download/queue_rows.h"

namespace pictavo {

inline constexpr std::chrono::milliseconds kKeepSpacing{500};

// The rows worth keeping, as the kept queue holds them: sets not finished, their titles
// in UTF-8 and their folders as names in `programDirectory` (one outside it keeps none).
std::vector<KeptSet> KeptSetsOf(const std::vector<QueueRow>& rows, const std::wstring& programDirectory);

class QueueKeeper {
 public:
  // `snapshot` gives the rows to keep (called on the keeper's thread); `tell` says once
  // why the queue cannot be kept.
  QueueKeeper(std::wstring programDirectory, std::function<QueueSnapshot()> snapshot,
              std::function<void(const std::wstring&)> tell);
  // Writes what changed last, then ends.
  ~QueueKeeper();
  QueueKeeper(const QueueKeeper&) = delete;
  QueueKeeper& operator=(const QueueKeeper&) = delete;

  // The kept queue; read before the first write (the file may not be ours to replace).
  KeptQueue Read();
  // The rows changed: cheap, from any thread, under any lock but the keeper's.
  void Changed();
  // Writes now, if anything changed, and returns once it is on the disk.
  void WriteNow();

 private:
  void Run();
  void WriteOnce();

  std::wstring programDirectory_;
  std::function<QueueSnapshot()> snapshot_;
  std::function<void(const std::wstring&)> tell_;
  KeptQueueFile file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool changed_ = false;
  bool leaving_ = false;
  bool told_ = false;
  std::mutex writeMutex_;  // one write at a time: the thread's or WriteNow's
  std::thread thread_;
};

}  // namespace pictavo
