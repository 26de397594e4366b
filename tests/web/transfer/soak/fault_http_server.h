#pragma once
// An HTTP server on 127.0.0.1 that serves published files and gives each connection one
// fault drawn from the file's seed, the way real servers misbehave: ranges refused or
// ignored, wrong Content-Range, lying lengths, early closes, resets, trickles, chunked
// framing, huge heads, stalls, parts of an unknown total and 200s that claim a range. After a file's fault budget is
// spent its connections are served cleanly, so a careful client can always get the file in the end. POSIX sockets; one
// thread per connection.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pictavo::soak {

enum class Fault {
  kNone,
  kRefuseRange,        // an error status to a ranged request
  kIgnoreRange,        // 200 with the whole file to a ranged request
  kWrongContentRange,  // 206 whose Content-Range is not the range asked for
  kEarlyClose,         // the body stops part way, with a clean close
  kReset,              // the body stops part way, with a reset
  kTrickle,            // a few bytes at a time, then a close
  kChunked,            // chunked framing (valid)
  kLengthLies,         // Content-Length that disagrees with the bytes or the range
  kLargeHead,          // a head of 64 to 250 KB before a good body
  kStall,              // silence past the client's receive timeout
  kUnknownTotal,       // 206 for part of what was asked, its total "*" (also to a request without Range)
  kRangeOn200,         // 200 with the whole file and a Content-Range for its first bytes only
  kCount
};
inline constexpr int kFaultKinds = static_cast<int>(Fault::kCount);
const char* FaultName(Fault fault);

struct ServedFile {
  std::array<int, kFaultKinds> faults{};  // connections served with each fault
  int connections = 0;
  // A request for the whole file was answered with a Content-Length longer than the
  // file. Where the client took its size from such an answer, the file may be lost; it
  // must never be saved wrong.
  bool wholeFileLengthLie = false;
  // A 206 named another total than the file's. A client that had no size before (the
  // first answer told none) may have learned it from that answer.
  bool wrongTotal = false;
};

class FaultHttpServer {
 public:
  // stallMs: how long a stalled connection stays silent before it closes.
  explicit FaultHttpServer(int stallMs);
  ~FaultHttpServer();
  FaultHttpServer(const FaultHttpServer&) = delete;
  FaultHttpServer& operator=(const FaultHttpServer&) = delete;

  bool Listening() const { return listener_ >= 0; }
  std::string Url(int id) const;

  // Serves bytes at Url(id). Each connection is faulty with faultPercent % chance while
  // fewer than faultBudget faulty ones were served.
  void Publish(int id, std::shared_ptr<const std::string> bytes, uint64_t seed, int faultBudget, int faultPercent);
  ServedFile Withdraw(int id);

 private:
  struct Entry;
  void AcceptLoop();
  void Serve(int client);
  Fault DrawFault(Entry& entry, bool ranged);

  int listener_ = -1;
  int port_ = 0;
  const int stallMs_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  int serving_ = 0;
  std::map<int, std::shared_ptr<Entry>> files_;
  std::thread acceptor_;
};

}  // namespace pictavo::soak
