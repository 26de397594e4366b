#include "web/transfer/engine/speed_limiter.h"

#include <algorithm>

namespace pictavo {

int SpeedLimiter::ReceiveSize(int blockSize) const {
  blockSize = std::max(1, blockSize);
  if (rate_ <= 0) return blockSize;
  // Small pieces keep the rate even instead of a full block followed by a long pause.
  return std::clamp(rate_ / 20, 1, blockSize);
}

SpeedLimiter::Clock::duration SpeedLimiter::Account(int64_t bytes, Clock::time_point now) {
  if (rate_ <= 0) return Clock::duration::zero();
  std::lock_guard lock(mutex_);
  const Clock::time_point base = std::max(nextFree_, now);
  const auto cost = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(rate_)));
  nextFree_ = base + cost;
  return nextFree_ - now;
}

}  // namespace pictavo
