#pragma once
// One running download: the service's copy of the record, the target file, the range
// plan and the connections. Connections run on the service's worker threads and call
// into it through ConnectionTask; the task's own job waits for them, then keeps or
// removes the file and reports the end. Each connection's job holds the task, so the
// task outlives them.
//
// Threads: the record is written only by the first connection while it settles the
// file (kEventFileExists may change localPath, the answer's validator goes into
// resumeValidator); everything else the connections share is behind mutex_. Events are
// delivered under the service's event lock, one at a time.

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

#include "web/transfer/engine/connection_task.h"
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

class TransferTask final : public ConnectionTask, public std::enable_shared_from_this<TransferTask> {
 public:
  TransferTask(DownloadTask record, HttpAddress address, std::optional<HttpAddress> proxy, std::string referer,
               const TransferServiceOptions& options, std::shared_ptr<std::mutex> eventLock,
               std::shared_ptr<WorkerThreads> workers, std::shared_ptr<ConnectionPool> pool);
  ~TransferTask();
  TransferTask(const TransferTask&) = delete;
  TransferTask& operator=(const TransferTask&) = delete;

  // The task's job. onIdle runs after the file is settled and before kEventTaskEnded, so that
  // the service accepts a new task from inside the end event's handler.
  void Run(const std::function<void()>& onIdle);
  // Ends the task without any further event; the partial file is removed, or kept when
  // the record asks for that (Finish).
  void Stop();
  // Ends the task early, with its events: at once when no connection is receiving a
  // body, otherwise once no body byte has arrived for quietMs. Nothing is saved then.
  void Cancel(int quietMs);
  bool Settled() const { return settled_.load(); }
  bool Stopped() const { return stopped_.load(); }

  // --- ConnectionTask ---
  const DownloadTask& Record() const override { return record_; }
  const TransferServiceOptions& Options() const override { return options_; }
  const std::optional<HttpAddress>& Proxy() const override { return proxy_; }
  const std::string& Referer() const override { return referer_; }
  HttpAddress CurrentAddress() override;
  void SetAddress(const HttpAddress& address) override;
  const std::atomic<bool>& Halt() const override { return halt_; }
  SpeedLimiter& Limiter() override { return limiter_; }
  std::unique_ptr<TransferStream> TakeOpenedAhead(const HttpAddress& peer) override;
  void OpenAhead(const HttpAddress& peer) override;
  int Emit(int code, intptr_t subject, intptr_t value1, intptr_t value2) override;
  void Message(const std::string& text) override;
  void Abort() override;
  void HostBusy(int64_t waitMs) override;
  void BodyStarted() override;
  void BodyEnded() override;
  void BodyBytesArrived() override;
  void ConnectionEnded(bool fatal) override;
  bool RoomFor(int64_t size) override;
  int64_t TakeOverResumeFile() override;
  void StartOver() override;
  void TakeValidator(std::string validator) override;
  void MarkFileGone() override;
  bool PrepareFile(intptr_t subject) override;
  int StartPlan(int64_t size, int owner, int64_t firstByte) override;
  int64_t SegmentPos(int segment) override;
  int64_t SegmentEnd(int segment) override;
  bool SegmentFinishedFor(int segment, int owner) override;
  int64_t Size() override;
  bool LearnSize(int64_t size) override;
  int64_t Take(int segment, int owner, int64_t available, int64_t* offset) override;
  bool Write(int64_t offset, const char* data, size_t size) override;
  bool AlreadyHolds(int64_t offset, std::string_view data) override;
  void EndOfStream(int segment) override;
  std::optional<RangeClaim> ClaimFurther(int owner, int64_t streamPosition) override;
  void Release(int segment, int owner) override;
  void MarkRangesRefused() override;
  bool RangesRefused() override;
  bool HandBackIfOthers(int segment, int owner) override;

 private:
  bool LaunchConnection(int segment);  // mutex_ held
  // Waits until every connection has ended, ending them early once a cancel is due.
  void Supervise(std::unique_lock<std::mutex>& lock);
  bool CancelDue() const;
  std::optional<int64_t> Finish();
  // The bytes a stopped part file keeps (KeptPartLength), 0 when none.
  int64_t KeptLength();
  // kEventPartialFile, for a task with keepPartial: the part path and the size (-1 unknown).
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
  bool failed_ = false;    // a connection failed while the task was not halted
  int64_t heldSize_ = -1;  // the whole size a part file taken over was kept for, until a plan exists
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
