#pragma once
// Shares a byte rate among the connections of one task. Each connection reports what it
// received and sleeps as long as the limiter says; unused time does not pile up into a burst.

#include <chrono>
#include <cstdint>
#include <mutex>

namespace pictavo {

class SpeedLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // bytesPerSecond <= 0: unlimited.
  explicit SpeedLimiter(int bytesPerSecond) : rate_(bytesPerSecond) {}

  bool Limited() const { return rate_ > 0; }

  // Bytes a connection should ask for in one receive.
  int ReceiveSize(int blockSize) const;

  // Accounts `bytes` received at `now`; the caller waits the returned time before its next receive.
  Clock::duration Account(int64_t bytes, Clock::time_point now);

 private:
  const int rate_;
  std::mutex mutex_;
  Clock::time_point nextFree_{};
};

}  // namespace pictavo
