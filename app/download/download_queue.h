#pragma once
// A download queue: the sets it saves, set after set, and what it has done so far. Sets
// are added at its end while it runs (see Downloads, which runs it).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/active_page.h"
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

// A picture a busy host turned away, waiting for its time to be tried again, with its
// file's folder and number as they were.
struct ReturnedPicture {
  std::string address;
  std::string host;  // HostKeyOf(address)
  std::wstring folder;
  int number = 0;
  int place = 0;     // its set's place in the queue
  int position = 0;  // its place in its set's list
  int busyAnswers = 0;
  std::chrono::steady_clock::time_point notBefore;
};

// `sets` and `counts` are guarded by the lock of the Downloads that runs the queue (sets
// grow while it runs); `pages`, the pages whose button reads "停止下载" for it, belongs
// to the UI thread.
struct DownloadQueue {
  std::vector<QueuedSet> sets;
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
};

}  // namespace pictavo
