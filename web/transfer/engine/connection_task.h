#pragma once
// The running download as each of its connections sees it: the settings its requests
// follow, the file and the range plan they share, and the marks by which a connection
// ends the task. The task implements it and owns the connections; a connection knows no
// more of the task than this, so neither side's header needs the other's.
//
// Threads: called from every connection's thread. Record() changes only while the first
// connection settles the file (kEventFileExists may change localPath, the answer's
// validator goes into resumeValidator), before any other connection exists.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "web/transfer/engine/download_task.h"
#include "web/transfer/engine/range_plan.h"
#include "web/transfer/engine/speed_limiter.h"
#include "web/transfer/engine/transfer_options.h"
#include "web/transfer/http/http_address.h"

namespace pictavo {

class TransferStream;

// An event value for a file position or size: -1 where intptr_t cannot hold it.
intptr_t EventValue(int64_t value);

class ConnectionTask {
 public:
  // --- what the requests follow ---
  virtual const DownloadTask& Record() const = 0;
  virtual const TransferServiceOptions& Options() const = 0;
  virtual const std::optional<HttpAddress>& Proxy() const = 0;
  virtual const std::string& Referer() const = 0;
  // Where the file is asked for: the record's address, or where the first request's
  // redirects led.
  virtual HttpAddress CurrentAddress() = 0;
  virtual void SetAddress(const HttpAddress& address) = 0;
  // Set when every connection is to end: a stop, or a failure of the whole task.
  virtual const std::atomic<bool>& Halt() const = 0;
  virtual SpeedLimiter& Limiter() = 0;
  // A connection to the peer opened ahead of time, or null.
  virtual std::unique_ptr<TransferStream> TakeOpenedAhead(const HttpAddress& peer) = 0;
  // A request has gone out to the peer: the next one there will find a connection ready,
  // unless the task is ending.
  virtual void OpenAhead(const HttpAddress& peer) = 0;

  // --- what is told, and what ends the task ---
  virtual int Emit(int code, intptr_t subject, intptr_t value1, intptr_t value2) = 0;
  virtual void Message(const std::string& text) = 0;
  // Something went wrong that no retry mends (an exception, no room on the disk): every
  // connection ends and nothing is saved.
  virtual void Abort() = 0;
  // The host turned the first request away (the record's hostBusyEndsTask): the task ends
  // unsaved with kEventHostBusy. waitMs: what its Retry-After asked for, -1 none.
  virtual void HostBusy(int64_t waitMs) = 0;
  // A connection reads a body between these calls; bytes arrived says when it last got some.
  virtual void BodyStarted() = 0;
  virtual void BodyEnded() = 0;
  virtual void BodyBytesArrived() = 0;
  // fatal: the connection met something that retrying cannot mend (an error status to
  // a plain request, its retries used up, an unwritable file). Otherwise, when the last
  // connection ends with bytes nobody holds, a new connection is started for them. The
  // connection's last call into the task.
  virtual void ConnectionEnded(bool fatal) = 0;

  // --- the file, settled by the first connection ---
  // False, and the task aborted, when the volume of the target cannot hold size bytes.
  virtual bool RoomFor(int64_t size) = 0;
  // The part file an earlier task left (the record's resumeFrom) becomes this task's.
  // Returns its length when it may be continued: its bytes count as written. 0 when it
  // was taken over to start over in (empty, too long, or of no told size), -1 when there
  // is none to take.
  virtual int64_t TakeOverResumeFile() = 0;
  // The part file taken over cannot be continued: the whole file is asked for, and the
  // part is emptied once its answer has come (PrepareFile), not before, so that a failure
  // meanwhile leaves it as it came.
  virtual void StartOver() = 0;
  // The answer the file's bytes come from has this validator (ResponseHead::RangeValidator):
  // it goes into the record for the part file's reports. Only the first connection, before
  // the file is prepared.
  virtual void TakeValidator(std::string validator) = 0;
  // The first connection's answer to the whole file is a 4xx that no later try mends.
  virtual void MarkFileGone() = 0;
  // Settles the target name (kEventFileExists) and creates the file the bytes go to first,
  // unless a part file was taken over; one taken over to start over in is emptied now.
  // False, and nothing to be written, when no name or file can be had.
  virtual bool PrepareFile(intptr_t subject) = 0;
  // The size is known: reports it, plans the ranges and starts the further connections.
  // Returns the segment of the calling (first) connection. firstByte > 0: a part file is
  // continued from there, on the caller's connection alone, so that it stays continuable.
  virtual int StartPlan(int64_t size, int owner, int64_t firstByte) = 0;

  // --- the range plan and the bytes ---
  virtual int64_t SegmentPos(int segment) = 0;
  virtual int64_t SegmentEnd(int segment) = 0;
  // Done, or no longer the caller's (another connection took it over).
  virtual bool SegmentFinishedFor(int segment, int owner) = 0;
  virtual int64_t Size() = 0;
  // A response told the size of a file whose first answer did not; false when the bytes
  // already written do not fit it.
  virtual bool LearnSize(int64_t size) = 0;
  virtual int64_t Take(int segment, int owner, int64_t available, int64_t* offset) = 0;
  virtual bool Write(int64_t offset, const char* data, size_t size) = 0;
  // Of these bytes at offset, the ones already written are the same on disk.
  virtual bool AlreadyHolds(int64_t offset, std::string_view data) = 0;
  virtual void EndOfStream(int segment) = 0;
  virtual std::optional<RangeClaim> ClaimFurther(int owner, int64_t streamPosition) = 0;
  virtual void Release(int segment, int owner) = 0;
  // Ranged requests are refused or ignored: from now on every request asks for the whole
  // file and one stream carries what is left.
  virtual void MarkRangesRefused() = 0;
  virtual bool RangesRefused() = 0;
  // The server ignores Range: the caller's stream starts at the file's first byte. It
  // gives its range back when another connection is still fetching, which continues
  // into it or leaves it to the connection started for what is left.
  virtual bool HandBackIfOthers(int segment, int owner) = 0;

 protected:
  // Not destroyed through this view: the task owns its connections, not they the task.
  ~ConnectionTask() = default;
};

}  // namespace pictavo
