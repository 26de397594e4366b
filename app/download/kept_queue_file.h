#pragma once
// The kept queue's file, "pictavo_queue.txt", beside the record of saved pictures. Each
// write makes a new file whole beside it, flushes it to the disk and only then puts it
// in the old one's place in one step, so that a kill or a power cut at any moment leaves
// the old queue or the new one, never a mix (see kept_queue.h for what it holds). A new
// file that a cut write left behind is removed at the next read; the old one stands.
//
// Threads: any, one call at a time taken in turn; a write flushes to the disk and may
// take long on a slow one, so it belongs on a worker, not the UI thread.

#include <mutex>
#include <string>
#include <vector>

#include "app/download/kept_queue.h"

namespace pictavo {

inline constexpr wchar_t kKeptQueueFileName[] = L"pictavo_queue.txt";
// The whole new file, before it takes the kept one's place.
inline constexpr wchar_t kKeptQueueNewFileName[] = L"pictavo_queue.txt.new";
// A file past this is read no further: at the longest sets a kept queue holds, that is
// more than kMostKeptSets of them.
inline constexpr long long kLargestKeptQueueFile = 64ll << 20;

struct KeptQueueWrite {
  KeptQueueWriteResult result = KeptQueueWriteResult::kWritten;
  // Sets the file now holds: up to kMostKeptSets of the Keepable ones; 0 when the write
  // failed and the old file stands.
  size_t keptSets = 0;
};

class KeptQueueFile {
 public:
  // The queue file in `directory`.
  explicit KeptQueueFile(const std::wstring& directory);
  KeptQueueFile(const KeptQueueFile&) = delete;
  KeptQueueFile& operator=(const KeptQueueFile&) = delete;

  // The kept queue; no file, an empty queue. Until a read says otherwise every write may
  // replace the file, so read before the first write.
  KeptQueue Read();
  // Replaces the kept queue with `sets`, in queue order, whole or not at all.
  KeptQueueWrite Write(const std::vector<KeptSet>& sets);

 private:
  std::mutex mutex_;
  std::wstring path_;
  std::wstring newPath_;
  bool mayReplace_ = true;
};

}  // namespace pictavo
