#pragma once
// One running download: the service's copy of the record, the target file, the range
// plan and the connections. Connections run on the service's worker threads and call
// into it; the task's own job waits for them, then keeps or removes the file and reports
// the end. Each connection's job holds the task, so the task outlives them.
//
// Threads: the record is written only by the first connection while it settles the
// file name (event 18 may change localPath); everything else the connections share is
// behind mutex_. Events are delivered under the service's event lock, one at a time.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/transfer/engine/download_task.h"
#include "web/transfer/engine/range_plan.h"
#include "web/transfer/engine/speed_limiter.h"
#include "web/transfer/engine/transfer_options.h"
#include "web/transfer/files/local_file.h"
#include "web/transfer/files/written_spans.h"
#include "web/transfer/http/http_address.h"

namespace pictavo {

class ConnectionPool;
class TransferStream;
class TransferConnection;
class WorkerThreads;

// An event value for a file position or size: -1 where intptr_t cannot hold it.
intptr_t EventValue(int64_t value);

class TransferTask : public std::enable_shared_from_this<TransferTask> {
 public:
  TransferTask(DownloadTask record, HttpAddress address, std::optional<HttpAddress> proxy, std::string referer,
               const TransferServiceOptions& options, std::shared_ptr<std::mutex> eventLock,
               std::shared_ptr<WorkerThreads> workers, std::shared_ptr<ConnectionPool> pool);
  ~TransferTask();
  TransferTask(const TransferTask&) = delete;
  TransferTask& operator=(const TransferTask&) = delete;

  // The task's job. onIdle runs after the file is settled and before event 4, so that
  // the service accepts a new task from inside the end event's handler.
  void Run(const std::function<void()>& onIdle);
  // Ends the task without any further event; the partial file is removed, or kept when
  // the record asks for that (Finish).
  void Stop();
  // Ends the task early, with its events: at once when no connection is receiving a
  // body, otherwise once no body byte has arrived for quietMs. Nothing is saved then.
  void Cancel(int quietMs);
  bool Settled() const { return settled_.load(); }

  // --- used by the connections ---
  const DownloadTask& Record() const { return record_; }
  const TransferServiceOptions& Options() const { return options_; }
  const std::optional<HttpAddress>& Proxy() const { return proxy_; }
  const std::string& Referer() const { return referer_; }
  HttpAddress CurrentAddress();
  void SetAddress(const HttpAddress& address);
  const std::atomic<bool>& Halt() const { return halt_; }
  bool Stopped() const { return stopped_.load(); }
  SpeedLimiter& Limiter() { return limiter_; }
  // A connection to the peer opened ahead of time, or null.
  std::unique_ptr<TransferStream> TakeOpenedAhead(const HttpAddress& peer);
  // A request has gone out to the peer: the next one there will find a connection ready,
  // unless the task is ending.
  void OpenAhead(const HttpAddress& peer);

  int Emit(int code, intptr_t subject, intptr_t value1, intptr_t value2);
  void Message(const std::string& text);
  // Something went wrong that no retry mends (an exception, no room on the disk): every
  // connection ends and nothing is saved.
  void Abort();
  // The host turned the first request away (the record's hostBusyEndsTask): the task ends
  // unsaved with kEventHostBusy. waitMs: what its Retry-After asked for, -1 none.
  void HostBusy(int64_t waitMs);

  // A connection reads a body between these calls; bytes arrived says when it last got some.
  void BodyStarted();
  void BodyEnded();
  void BodyBytesArrived();

  // False, and the task aborted, when the volume of the target cannot hold size bytes.
  bool RoomFor(int64_t size);

  // The part file an earlier task left (the record's resumeFrom) becomes this task's.
  // Returns its length when it may be continued: its bytes count as written. 0 when it
  // was taken over to start over in (empty, too long, or of no told size), -1 when there
  // is none to take.
  int64_t TakeOverResumeFile();
  // The part file taken over cannot be continued: the whole file is asked for, and the
  // part is emptied once its answer has come (PrepareFile), not before, so that a failure
  // meanwhile leaves it as it came.
  void StartOver();
  // The answer the file's bytes come from has this validator (ResponseHead::RangeValidator):
  // it goes into the record for the part file's reports. Only the first connection, before
  // the file is prepared.
  void TakeValidator(std::string validator);
  // The first connection's answer to the whole file is a 4xx that no later try mends.
  void MarkFileGone();
  // Settles the target name (event 18) and creates the file the bytes go to first, unless
  // a part file was taken over; one taken over to start over in is emptied now. False, and
  // nothing to be written, when no name or file can be had.
  bool PrepareFile(intptr_t subject);
  // The size is known: reports it, plans the ranges and starts the further connections.
  // Returns the segment of the calling (first) connection. firstByte > 0: a part file is
  // continued from there, on the caller's connection alone, so that it stays continuable.
  int StartPlan(int64_t size, int owner, int64_t firstByte = 0);

  int64_t SegmentPos(int segment);
  int64_t SegmentEnd(int segment);
  // Done, or no longer the caller's (another connection took it over).
  bool SegmentFinishedFor(int segment, int owner);
  int64_t Size();
  // A response told the size of a file whose first answer did not; false when the bytes
  // already written do not fit it.
  bool LearnSize(int64_t size);
  int64_t Take(int segment, int owner, int64_t available, int64_t* offset);
  bool Write(int64_t offset, const char* data, size_t size);
  // Of these bytes at offset, the ones already written are the same on disk.
  bool AlreadyHolds(int64_t offset, std::string_view data);
  void EndOfStream(int segment);
  std::optional<RangeClaim> ClaimFurther(int owner, int64_t streamPosition);
  void Release(int segment, int owner);
  // Ranged requests are refused or ignored: from now on every request asks for the whole
  // file and one stream carries what is left.
  void MarkRangesRefused();
  bool RangesRefused();
  // The server ignores Range: the caller's stream starts at the file's first byte. It
  // gives its range back when another connection is still fetching, which continues
  // into it or leaves it to the connection started for what is left.
  bool HandBackIfOthers(int segment, int owner);
  // fatal: the connection met something that retrying cannot mend (an error status to
  // a plain request, its retries used up, an unwritable file). Otherwise, when the last
  // connection ends with bytes nobody holds, a new connection is started for them.
  void ConnectionEnded(bool fatal);

 private:
  bool LaunchConnection(int segment);  // mutex_ held
  // Waits until every connection has ended, ending them early once a cancel is due.
  void Supervise(std::unique_lock<std::mutex>& lock);
  bool CancelDue() const;
  std::optional<int64_t> Finish();
  // The bytes a stopped part file keeps (KeptPartLength), 0 when none.
  int64_t KeptLength();
  // Event 20, for a task with keepPartial: the part path and the size (-1 unknown).
  void ReportPartFile(int64_t size);
  // Renames the complete file to the target, or, when another file took that name
  // meanwhile, to the next free name.
  bool Publish();

  DownloadTask record_;
  std::optional<HttpAddress> proxy_;
  std::string referer_;
  TransferServiceOptions options_;
  std::shared_ptr<std::mutex> eventLock_;
  std::shared_ptr<WorkerThreads> workers_;
  std::shared_ptr<ConnectionPool> pool_;
  SpeedLimiter limiter_;

  std::atomic<bool> stopped_{false};
  std::atomic<bool> halt_{false};  // stop, or a failure that ends every connection
  std::atomic<bool> settled_{false};
  std::atomic<bool> aborted_{false};
  std::atomic<bool> cancelAsked_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> sizeFromEnd_{false};  // no answer told the size; the body's end did
  std::atomic<bool> hostBusy_{false};
  std::atomic<int64_t> hostBusyWaitMs_{-1};
  std::atomic<int> cancelQuietMs_{0};
  std::atomic<int64_t> cancelAskedMs_{0};  // when the first cancel came
  std::atomic<int> receivingBodies_{0};
  std::atomic<int64_t> lastBodyByteMs_{0};  // steady clock; 0: none yet

  std::mutex mutex_;
  std::condition_variable allEnded_;
  HttpAddress address_;
  std::optional<RangePlan> plan_;
  bool rangesRefused_ = false;
  bool writeFailed_ = false;
  bool fatal_ = false;
  bool failed_ = false;     // a connection failed while the task was not halted
  int64_t heldSize_ = -1;   // the whole size a part file taken over was kept for, until a plan exists
  int activeConnections_ = 0;
  int nextConnectionId_ = 0;
  int restarts_ = 0;  // connections started for bytes that others gave up
  std::vector<std::unique_ptr<TransferConnection>> connections_;

  // Written by the first connection before any other connection exists.
  std::string targetPath_;
  std::string nameBase_;  // the name the free-name rule numbers (the target before any "(1)")
  std::string partPath_;
  bool partTakenOver_ = false;  // partPath_ is the record's resumeFrom
  bool startOver_ = false;      // mutex_; the part taken over is to be emptied before it is written
  bool partTouched_ = false;    // mutex_; the part taken over has been emptied or written
  bool fileGone_ = false;       // mutex_
  std::unique_ptr<PartFile> file_;
  WrittenSpans written_;  // mutex_; a part file taken over counts as written
};

}  // namespace pictavo
