#pragma once
// One connection of a running download: it sends the GET requests, reads the answers and
// writes the bytes of the ranges it holds, retrying network failures after a wait.

#include <cstdint>
#include <optional>
#include <string>

#include "web/transfer/chunked_body_decoder.h"
#include "web/transfer/http_address.h"
#include "web/transfer/http_response_head.h"
#include "web/transfer/tcp_stream.h"

namespace pictavo {

class TransferTask;

class TransferConnection {
 public:
  // segment < 0: the first connection, which asks for the whole file and learns its size.
  TransferConnection(TransferTask& task, int id, int segment) : task_(task), id_(id), segment_(segment) {}
  void Run();

 private:
  enum class Step { kDone, kHandedBack, kFailed, kStopped };
  enum class Answer { kOk, kNetwork, kBad, kStopped };
  enum class Body { kMore, kSegmentDone, kStreamEnded, kNetwork, kBad, kWriteFailed, kStopped };

  Step RunFirst();
  Step FetchSegment();
  Answer Request(const HttpAddress& address, std::optional<int64_t> from, ResponseHead* head);
  Body ReadBody();
  Body Deliver(std::string_view data);
  bool WaitBeforeRetry();
  bool Pause(int64_t milliseconds);
  void DropStream();
  intptr_t Subject() const { return reinterpret_cast<intptr_t>(this); }

  TransferTask& task_;
  const int id_;
  int segment_;
  TcpStream stream_;
  bool chunked_ = false;
  bool bodyComplete_ = false;  // a chunked body has reached its last chunk
  ChunkedBodyDecoder decoder_;
  std::string pending_;      // body bytes already received (and un-chunked), not yet written
  int64_t streamPos_ = 0;    // file offset of the next body byte of the open stream
  int attempts_ = 0;
};

}  // namespace pictavo
