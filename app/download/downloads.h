#pragma once
// The download queue and its pictures in flight, with no window in it. Sets are saved
// set after set, each into a folder beside the program named after its title; up to
// Parallel() pictures of a set are in flight at once. Every set queued stays a row (see
// Snapshot) until it is cleared: waiting, on its way, done, failed, paused or stopped,
// with what each of its pictures came to, so that "继续" takes it on where it stopped and
// the sets not finished are kept beside the program for the next start. A picture's file
// number is its place in its set's list; only "开始下载" one picture at a time counts on
// across the run. A picture the record says was saved, and whose file is still there, is
// skipped; one whose part file a stop or a crash left is continued. The pages' buttons
// and menus reach it through PageDownloads; the queue window through its commands.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/active_page.h"
#include "app/download/download_queue.h"
#include "app/download/host_allowance.h"
#include "app/download/picture_plan.h"
#include "app/download/queue_rows.h"
#include "app/download/queue_status.h"
#include "app/download/transfer_event_route.h"
#include "app/workers/workers.h"

namespace pictavo {

class QueueKeeper;
class DownloadArchive;
class TransferService;
struct DownloadTask;

// Pictures on a fast link end every few milliseconds, and each redraw of the status line
// costs about as much as a picture: a running batch's counts change the line at most this
// often. The latest count is shown once the time is up, unless something newer came first.
inline constexpr std::chrono::milliseconds kStatusCountSpacing{40};

inline constexpr int kMostPicturesAtOnce = 8;

// How long leaving waits for the pictures it cut to end: their connections let go within
// the task's stopWait (1 s), then the file is closed and renamed or kept as a part.
inline constexpr std::chrono::milliseconds kLeaveWait{2000};

struct DownloadsSetup {
  std::wstring programDirectory;                              // the sets' folders go here
  std::function<void(const std::string& gbkText)> setStatus;  // safe from any thread
  std::chrono::milliseconds countSpacing = kStatusCountSpacing;
  // Fetches a queued set's page as GBK text; nothing when the fetch failed. Called on workers.
  std::function<std::optional<std::string>(const std::string& address)> fetchText;
  // Makes the services for the pictures in flight beside the first, sharing their
  // connections opened ahead with the given one (the program's own), so that however many
  // pictures are in flight at most one connection waits to be used; empty: the default
  // options. The first always goes through the program's own service.
  std::function<std::unique_ptr<TransferService>(TransferService& shareSparesWith)> makeService;
  // The record of saved pictures; null: none is kept, nothing is skipped.
  std::shared_ptr<DownloadArchive> archive;
  // How long pictures wait for a busy host and when they give up (several at once only).
  HostWaits hostWaits;
  // The pages whose button read "停止下载" for a queue that has ended or stopped (UI thread).
  std::function<void(const std::vector<PageWindow>& pages)> pagesReleased;
  // Whether the sets not yet saved are kept beside the program for the next start.
  bool keepQueue = true;
  // The queue's sets or counts changed. Called from any thread with the queue's lock held:
  // it must not call back, only note and post (the window takes a Snapshot later).
  std::function<void()> queueChanged;
  // A queue has run through (not stopped or paused): once, from the sequencer's thread.
  std::function<void(const QueueEnded&)> queueEnded;
};

class Downloads : private TransferEventSink {
 public:
  Downloads(DownloadsSetup setup, TransferService& transfer, DownloadTask& task);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // Puts sets into the queue for the page whose button or menu was used (UI thread): at
  // the end of the running queue (kAdded), or waiting for StartQueue (kNoQueue); a set the
  // running queue holds is not queued twice (kAlreadyQueued). It says so on the status line.
  // With `holdWhilePaused`, sets that come while the user has paused the queue wait with
  // it (kHeld): a category still being listed does not start a queue of its own.
  enum class Added { kNoQueue, kAdded, kAlreadyQueued, kHeld };
  Added AddToQueue(PageWindow clicked, std::vector<QueuedSet> sets, bool holdWhilePaused = false);
  // Starts a run of the sets waiting for one; false when it cannot start (it said why,
  // and they are stopped again).
  bool StartQueue(PageWindow clicked);
  // Whether sets added now go into a running queue.
  bool QueueTakesSets() const;
  // "下载": one picture of the open set, with its place in the list (UI thread).
  void SaveOnePicture(const OpenSet& set, size_t index);
  // Shows the text on the status line now; a count not shown yet is dropped.
  void SetStatus(const std::wstring& text);
  const std::wstring& ProgramDirectory() const { return setup_.programDirectory; }
  // Stops a running queue at once: no further picture or set, no completion message, no
  // caption. The pictures in progress are cancelled while they wait to retry or receive
  // nothing; one that is arriving still arrives and is counted.
  void StopBatch();
  // Stops a queue and waits for its sequencer, cuts every picture in flight and takes its
  // end (at most kLeaveWait), then the services beside the program's own go. Call before
  // the program's transfer service goes.
  void Shutdown();

  // 1, 2, 4 or 8 pictures of a set in flight at once; from the next picture on.
  void SetParallel(int count);
  int Parallel() const { return parallel_.load(); }
  // Whether pictures the archive holds are skipped; from the next picture on.
  void SetSkipSaved(bool skip) { skipSaved_ = skip; }
  bool SkipSaved() const { return skipSaved_.load(); }

  // The queue window's commands (UI thread). "暂停" cuts the pictures in flight, which
  // keep their parts, and its sets wait for "继续", which takes on every paused or stopped
  // set. Only a set not on its way is removed; a moved set keeps what it has done; a
  // finished set's failed pictures (or its page) are asked for again. False: nothing done.
  void PauseQueue();
  void ContinueQueue();
  bool RemoveSet(uint64_t id);
  bool MoveSet(uint64_t id, int by);
  bool RetryFailed(uint64_t id);
  void ClearFinished();  // the sets done
  // The queue's rows and totals (any thread).
  QueueSnapshot Snapshot() const;
  // Its totals alone, without copying a row.
  QueueSummary Summary() const;
  // While held (a category still being listed), a run that has run dry waits for more
  // sets instead of ending, so that the whole category ends once, with one message.
  void HoldRunOpen();
  void ReleaseRunOpen();
  // For the status line once the window is up: the sets kept from the last run, or why
  // the kept queue could not be read; empty: nothing to tell.
  std::wstring KeptQueueText() const { return keptText_; }

  bool BatchRunning() const;
  // Pictures saved by the latest queue, or 1 after a single picture was saved.
  int FinishedCount() const { return finishedCount_.load(); }
  int FileNumber() const;
  // The latest queue's counts.
  QueueCounts Counts() const;
  // Writes the kept queue now (the program is leaving).
  void KeepQueueNow();

 private:
  // One picture in flight at a time per slot, each slot with a transfer service of its own.
  struct Slot {
    std::unique_ptr<TransferService> owned;  // null for the program's own service
    TransferService* service = nullptr;
    intptr_t key = 0;                      // the task in flight; 0: none
    std::string address;                   // its picture's address, in the normal form
    std::string partPath;                  // the part file its bytes go to (UTF-8); empty: none told
    std::shared_ptr<DownloadQueue> queue;  // null for a single picture
    uint64_t generation = 0;               // its queue's, or the single picture's own
    int position = 0;                      // the picture's place in its set, from 1
    // For a picture a busy host may turn away (a queue's, several at once): what it needs
    // to go back to the queue, and whether hosts_ counts it in flight.
    bool hostCounted = false;
    std::string host;
    std::wstring folder;
    int number = 0;
    int place = 0;
    uint64_t setId = 0;          // its queue entry
    int busyAnswers = 0;         // before this try
    intptr_t retryAfterMs = -1;  // what the host's busy answer asked for
    std::string recordedPath;    // UTF-8: the final name its "saved" line names; empty: none yet
  };
  // What the transfer service tells of the pictures in flight (transfer_events.cpp).
  void OnTaskEnded(intptr_t taskKey, const TaskEnd& end) override;
  void OnHostBusy(intptr_t taskKey, std::optional<int64_t> retryAfterMs) override;
  // The picture is whole and about to take its final name: its line goes on record first.
  void OnPublishing(intptr_t taskKey, int64_t size, std::string_view path) override;
  void OnRetrying(intptr_t taskKey, int tries) override;
  void OnPartialFile(intptr_t taskKey, int64_t size, std::string_view path) override;
  // A queue's picture the host turned away: back to the queue to wait, or failed once its
  // tries or the host's patience are spent; true when it went back. mutex_ held.
  bool ReturnPictureLocked(const Slot& slot, const std::shared_ptr<DownloadQueue>& queue);
  // Stops the running run; a pause cuts its pictures at once and leaves its sets kPaused.
  void StopRun(bool pausing);
  // The queue's entries (queue_entries.cpp); mutex_ held.
  QueueEntry* EntryLocked(uint64_t id);
  // The first entry waiting for the run, and its place among the run's sets, from 1.
  QueueEntry* NextWaitingLocked(const DownloadQueue& queue, int* place);
  // Counts a queue picture's end in its run and its entry. A picture cut by a stop or a
  // pause (kNone) is counted failed in the run, as the status line has always told it,
  // and left to do in its entry.
  void CountPictureLocked(DownloadQueue& queue, uint64_t setId, int position, PictureOutcome outcome, int64_t bytes = 0,
                          const std::wstring& file = std::wstring(), bool cut = false);
  // An entry the run has come past has ended once every picture has.
  void SettleEntryLocked(QueueEntry& entry);
  // The run's entries that have not ended take `state` (a stop, a pause, a failure).
  void HaltRunEntriesLocked(const DownloadQueue& queue, QueueSetState state);
  // The window's rows changed; `keep`: so did what the kept queue holds.
  void QueueChangedLocked(bool keep = true);
  // Reads the kept queue into entries, paused (constructor).
  void TakeKeptQueue();
  void RunSequencer(const std::shared_ptr<DownloadQueue>& queue);
  void SaveQueue(const std::shared_ptr<DownloadQueue>& queue);
  // Ends a queue whose sequencer failed: its pictures in flight are cancelled as by a stop,
  // the user is told, and another queue may start.
  void EndFailedQueue(const std::shared_ptr<DownloadQueue>& queue);
  // On the UI thread once a queue has ended: it lets go of batch_ and its pages' buttons
  // read "开始下载" again, unless a newer queue runs on them.
  void ReleaseQueueOnUi(const std::shared_ptr<DownloadQueue>& queue);
  // Waits as WaitShowingCounts does, starting meanwhile, in list order, each returned
  // picture whose time has come once a slot and its host allow. mutex_ held.
  void WaitStartingReturned(std::unique_lock<std::mutex>& lock, const std::shared_ptr<DownloadQueue>& queue,
                            const std::function<bool()>& done,
                            std::chrono::milliseconds poll = std::chrono::milliseconds(0));
  // The first returned picture that may start now, taken from the queue, and its slot.
  // mutex_ held.
  std::optional<ReturnedPicture> TakeDueReturnedLocked(const std::shared_ptr<DownloadQueue>& queue, int& slot);
  bool ReturnedDueLocked(const std::shared_ptr<DownloadQueue>& queue);
  void StartReturned(int slot, const ReturnedPicture& picture, const std::shared_ptr<DownloadQueue>& queue);
  // Whether a queue picture to this host may start now, a new one or one it turned away.
  // mutex_ held.
  bool HostHasRoomLocked(const std::string& host, bool returned = false) const;
  // Saves one set's pictures; false when the queue was stopped meanwhile.
  // `firstNumber`: a set taken on again numbers its pictures on from there; 0: as it goes.
  bool SaveSet(const std::shared_ptr<DownloadQueue>& queue, uint64_t setId, const std::vector<std::string>& pictures,
               const std::wstring& folder, bool runningNumbers, int firstNumber);
  // The set page's pictures; nothing when it could not be had or the queue was stopped.
  // Several at once, a page that failed is asked for again after the host's backoff: a
  // busy host turns the page away as it does a picture.
  std::optional<std::vector<std::string>> FetchSetPictures(const std::shared_ptr<DownloadQueue>& queue,
                                                           const std::string& address);
  std::optional<std::vector<std::string>> FetchSetPicturesOnce(const std::shared_ptr<DownloadQueue>& queue,
                                                               const std::string& address);
  // What the archive says of a picture saved into `folder`; a fresh fetch without an
  // archive or while the same picture is in flight.
  PicturePlan PlanPicture(const std::string& address, const std::wstring& folder, bool maySkip) const;
  // A picture's file number: the run's running number, raised for every picture, or its
  // place in the list. mutex_ held.
  int NumberPictureLocked(bool runningNumber, int place);
  // Fills the shared task record for one picture and adds it to the slot's service; false
  // when the service refused it. queue is null for a single picture, which is a start of
  // its own (a newer generation).
  // `place` and `busyAnswers` are a queue picture's set's place and how often a busy host
  // has turned it away so far.
  bool AddPictureTask(size_t slot, const std::string& address, const std::wstring& folder, int number,
                      const PicturePlan& plan, const std::shared_ptr<DownloadQueue>& queue, int position, int place = 0,
                      uint64_t setId = 0, int busyAnswers = 0);
  // A slot with no task among the first Parallel() ones, made when first needed; -1 when
  // Parallel() pictures are in flight in any slots. mutex_ held.
  int FreeSlotLocked();
  bool QueueHasTasksLocked(const std::shared_ptr<DownloadQueue>& queue) const;
  bool InFlightLocked(const std::string& address) const;  // mutex_ held
  // Tells once a run that the record of saved pictures cannot be kept.
  void TellIfArchiveLost();
  void SetStatusLocked(const std::wstring& text);  // mutex_ held
  // A queue picture's count: now, or once countSpacing has passed since the last one.
  // mutex_ held.
  void ShowCountLocked(const std::shared_ptr<DownloadQueue>& queue, const std::wstring& text);
  // Waits until done() holds, showing a held-back count when its time comes; looks at
  // done() at least every `poll` when given. mutex_ held.
  void WaitShowingCounts(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
                         std::chrono::milliseconds poll = std::chrono::milliseconds(0));
  void ShowHeldCount();  // mutex_ held

  DownloadsSetup setup_;
  TransferService& transfer_;
  DownloadTask& task_;
  Workers fetchers_;  // set pages of queued sets

  std::atomic<int> finishedCount_{0};
  std::atomic<int> parallel_{1};
  std::atomic<bool> skipSaved_{true};
  std::atomic<bool> archiveLossTold_{false};
  // Guards fileNumber_, batch_, the slots and the queues' sets and counts; wakes the
  // sequencer when a task ends. The transfer service is called with it held only from
  // AddPictureTask, so that a task's end event cannot be handled before its key is known.
  mutable std::mutex mutex_;
  std::mutex taskMutex_;  // guards the shared task record while it is filled
  // Shared with the set-page workers, which wake the sequencer when a page has come.
  std::shared_ptr<std::condition_variable> taskEnded_ = std::make_shared<std::condition_variable>();
  int fileNumber_ = 0;
  // Raised by every start of a queue or a single picture, and when a queue fails: a picture
  // tells the status line of its end only while nothing newer has started, so that a
  // stopped queue's last picture cannot write over a newer queue's end.
  uint64_t generation_ = 0;
  std::shared_ptr<DownloadQueue> batch_;               // the running queue
  std::shared_ptr<DownloadQueue> latest_;              // the latest queue, running or not
  std::vector<Slot> slots_;                            // [0]: the program's own service
  HostAllowance hosts_;                                // several at once: how many each host gets
  std::wstring heldCount_;                             // a count not shown yet; empty: none
  std::chrono::steady_clock::time_point lastShown_{};  // when the status line last changed
  // Every set queued and not cleared, in queue order, over all runs.
  std::vector<QueueEntry> entries_;
  uint64_t nextEntryId_ = 1;
  int64_t picturesEnded_ = 0;
  int64_t bytesSaved_ = 0;
  uint64_t version_ = 0;
  bool paused_ = false;  // "暂停" was the last word; "继续" ends it
  int runHolds_ = 0;     // HoldRunOpen less ReleaseRunOpen
  std::wstring keptText_;
  std::unique_ptr<QueueKeeper> keeper_;        // null: the queue is not kept
  std::unique_ptr<TransferEventRoute> route_;  // up from the constructor until the shutdown is through
  std::thread sequencer_;
};

}  // namespace pictavo
