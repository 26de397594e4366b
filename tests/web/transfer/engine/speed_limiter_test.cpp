// The speed limit spreads the bytes of all a task's connections over time.

#include <gtest/gtest.h>

#include <chrono>

#include "web/transfer/engine/speed_limiter.h"

namespace pictavo {
namespace {

TEST(SpeedLimiterTest, SpreadsBytesOverTime) {
  using namespace std::chrono;
  SpeedLimiter limiter(1000);
  const auto t0 = SpeedLimiter::Clock::now();
  EXPECT_EQ(limiter.ReceiveSize(10240), 50);
  EXPECT_EQ(duration_cast<milliseconds>(limiter.Account(500, t0)).count(), 500);
  // Two connections' bytes add up.
  EXPECT_EQ(duration_cast<milliseconds>(limiter.Account(500, t0)).count(), 1000);
  // Idle time does not build up a burst.
  const auto later = t0 + seconds(10);
  EXPECT_EQ(duration_cast<milliseconds>(limiter.Account(100, later)).count(), 100);

  SpeedLimiter unlimited(0);
  EXPECT_FALSE(unlimited.Limited());
  EXPECT_EQ(unlimited.ReceiveSize(10240), 10240);
  EXPECT_EQ(unlimited.Account(1 << 20, t0), SpeedLimiter::Clock::duration::zero());
}

}  // namespace
}  // namespace pictavo
