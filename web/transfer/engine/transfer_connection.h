#pragma once
// One connection of a running download: it sends the GET requests, reads the answers and
// writes the bytes of the ranges it holds, retrying network failures after a wait.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/transfer/http/chunked_body_decoder.h"
#include "web/transfer/http/http_address.h"
#include "web/transfer/http/http_response_head.h"
#include "web/transfer/http/cut_picture_detector.h"
#include "web/transfer/streams/transfer_stream.h"

namespace pictavo {

class ConnectionTask;

class TransferConnection {
 public:
  // segment < 0: the first connection, which asks for the whole file and learns its size.
  TransferConnection(ConnectionTask& task, int id, int segment) : task_(task), id_(id), segment_(segment) {}
  void Run();

 private:
  // kRangeRefused: the server would not serve a range; the bytes go back to the task and
  // the rest comes as a whole file. kFailed: retrying cannot get the file. kHostBusy: the
  // host turned the task's first request away and the task ends to be tried later.
  enum class Step { kDone, kHandedBack, kRangeRefused, kFailed, kStopped, kHostBusy };
  // kInsecure: TLS or the certificate failed; no retry mends that, and the picture fails.
  // kTurnedAway: a network failure that says the host does not take the request now (the
  // connect refused or timed out, the connection reset or closed before any answer byte).
  enum class Answer { kOk, kNetwork, kBad, kInsecure, kStopped, kTurnedAway };
  // kTooLong: a body whose size no answer tells has passed the limit for such bodies.
  enum class Body {
    kMore,
    kSegmentDone,
    kStreamEnded,
    kNetwork,
    kInsecure,
    kWriteFailed,
    kTooLong,
    kChanged,
    kStopped
  };

  Step Work();
  Step RunFirst();
  // The first answer repeated the last bytes of a part file an earlier task left, the same
  // as on disk: the rest is written from the part's end on, on this connection.
  Step ContinuePart(int64_t partLength);
  Step FetchSegment();
  // Opens a stream for the held segment's next byte. nullopt: the stream is open, or a
  // network failure has been waited out and the caller tries again.
  std::optional<Step> OpenStream();
  // mayReuse: the request may go out on a connection opened ahead of time. ifRange: the
  // validator a ranged request carries, or empty.
  Answer Request(const HttpAddress& address, std::optional<int64_t> from, std::string_view ifRange, ResponseHead* head,
                 bool mayReuse = true);
  // The answer's strong ETag is not the one of the answer the file's bytes so far came
  // from (the record's resumeValidator, once the first answer is in).
  bool AnotherVersion(const ResponseHead& head);
  // The answer continuing a part names another version of the file than the part's own
  // validator (a strong ETag, else Last-Modified) does: a server that ignores If-Range
  // sends the range of the file it has now.
  bool ContinuesAnotherVersion(const ResponseHead& head);
  // Takes received body bytes into pending_, un-chunked and cut at the announced length;
  // false for broken chunked framing.
  bool AcceptBody(std::string_view raw);
  Body ReadBody();
  // Reads the body's first bytes, which repeat the part file's [from, length), and
  // compares them with it. kMore: the same; what follows them stays in pending_.
  Body CompareOverlap(int64_t from, int64_t length);
  Body Deliver(std::string_view data);
  // Ends the whole task: what a TLS failure says holds for every connection of it.
  Step FailInsecure();
  // Ends the task as turned away by a busy host; waitMs from Retry-After, nullopt none.
  Step EndHostBusy(std::optional<int64_t> waitMs);
  bool WaitBeforeRetry();
  bool Pause(int64_t milliseconds);
  // A connection counts as reading a body from its first read of an answer's body until
  // the stream is dropped, gaps between reads and ranges included: a cancel waits for such
  // a connection until its body goes quiet, and cancels at once otherwise.
  void MarkReceiving(bool receiving);
  void DropStream();
  intptr_t Subject() const { return reinterpret_cast<intptr_t>(this); }

  ConnectionTask& task_;
  const int id_;
  int segment_;
  TransferStream stream_;
  bool receiving_ = false;
  bool chunked_ = false;
  bool bodyComplete_ = false;  // the body has been read to its end (last chunk, or its length)
  int64_t bodyLeft_ = -1;      // bytes of a body with a known length still to come; -1: until close
  ChunkedBodyDecoder decoder_;
  std::string pending_;             // body bytes already received (and un-chunked), not yet written
  CutPictureDetector cutDetector_;  // of the open stream's body, unless chunked
  int64_t streamPos_ = 0;           // file offset of the next body byte of the open stream
  int64_t posAtOpen_ = 0;           // the held segment's position when the stream was opened
  // The stream is a 200: its end is the end of the file. A 206's end is only the end of
  // its range, whatever the range claims about the total.
  bool endProvesFile_ = false;
  int retries_ = 0;
};

}  // namespace pictavo
