#pragma once
// What the download queue holds, as the queue window, the taskbar button and the kept
// queue see it: one row per set, in queue order, and the totals a progress bar and a
// speed are made of. A copy taken under the queue's lock (Downloads::Snapshot), so that
// the window reads it at leisure without holding the queue up.

#include <cstdint>
#include <string>
#include <vector>

#include "app/download/queue_status.h"

namespace pictavo {

enum class QueueSetState {
  kWaiting,       // its turn has not come
  kFetchingPage,  // its page is being asked for
  kSaving,        // its pictures are on their way
  kDone,          // every picture saved or skipped
  kFailed,        // its page could not be had, or pictures failed
  kPaused,        // "暂停", or kept from the last run: "继续" takes it on
  kStopped,       // "停止下载": "继续" takes it on as well
};

// The state column's text: "等待", "获取中", "下载中", "已完成", "失败", "已暂停", "已停止".
std::wstring QueueSetStateText(QueueSetState state);

// Whether a set in this state has ended, all saved or not ("清除已完成" takes the done).
bool QueueSetFinished(QueueSetState state);

struct QueueRow {
  uint64_t id = 0;    // the set's name in the queue for as long as it is there
  std::string title;  // GBK
  std::string address;
  std::wstring folder;     // empty until made
  std::wstring firstFile;  // the first picture saved or skipped into it; empty: none yet
  int total = -1;          // pictures its page lists; -1 until the page has come
  int saved = 0;
  int skipped = 0;
  int failed = 0;
  QueueSetState state = QueueSetState::kWaiting;
  bool pageFailed = false;  // its page could not be had ("重试失败的图片" asks for it again)
  // Its first picture's number when they are numbered on from a running number; 0: by place.
  int firstNumber = 0;
};

struct QueueSnapshot {
  std::vector<QueueRow> rows;
  bool running = false;  // a queue is on its way (not paused, not stopped)
  // Sets wait for "继续" (paused, stopped or kept from the last run).
  bool resumable = false;
  // The running queue's counts, as the status line tells them.
  QueueCounts counts;
  // Since the program started: pictures ended (saved, skipped or failed) and bytes saved,
  // for a speed taken over time.
  int64_t picturesEnded = 0;
  int64_t bytesSaved = 0;
  // Raised by every change, so that a window drawing the same snapshot twice can tell.
  uint64_t version = 0;
};

struct QueueProgress {
  int64_t ended = 0;  // pictures saved, skipped or failed
  int64_t total = 0;
};

// Pictures ended against the pictures of the whole queue. A set whose page has not come
// yet counts as many as the sets that have come, on average; one that ended without its
// page counts what it ended.
QueueProgress QueueProgressOf(const QueueSnapshot& snapshot);

// The same, a set at a time (QueueProgressOf over rows, Downloads::Summary over its sets).
class QueueProgressCount {
 public:
  void Add(int total, int ended, QueueSetState state);
  QueueProgress Result() const;

 private:
  int64_t ended_ = 0;
  int64_t total_ = 0;
  int64_t knownTotal_ = 0;
  int64_t knownSets_ = 0;
  std::vector<int64_t> unknownLeast_;  // what each set not listed yet has ended
};

// A queue's totals without its rows, for the taskbar button.
struct QueueSummary {
  bool running = false;
  bool resumable = false;
  QueueCounts counts;
  QueueProgress progress;
};

// What a queue that has run through tells, once (not when stopped or paused).
struct QueueEnded {
  QueueCounts counts;
  std::wstring text;        // the status line's end message
  std::wstring lastFolder;  // the folder of the last set that has one; empty: none
  std::wstring lastFile;    // that set's first picture; empty: none
};

}  // namespace pictavo
