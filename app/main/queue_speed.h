#pragma once
// How fast a running queue goes: pictures and bytes a second over the last few seconds,
// from the queue's running totals sampled now and then, and the line that tells it with
// the time left ("速度：3.2张/秒，512KB/秒　剩余：约1分20秒").

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace pictavo {

class QueueSpeed {
 public:
  using Clock = std::chrono::steady_clock;
  struct Rate {
    double pictures = 0;  // a second
    double bytes = 0;     // a second
  };

  explicit QueueSpeed(Clock::duration span = std::chrono::seconds(8)) : span_(span) {}

  // The totals at `at` (QueueSnapshot::picturesEnded and bytesSaved); samples older than
  // the span are let go. Totals that went back start the samples over.
  void Add(Clock::time_point at, int64_t picturesEnded, int64_t bytesSaved);
  void Clear() { samples_.clear(); }
  // Nothing until the samples cover a second.
  std::optional<Rate> Current() const;

 private:
  struct Sample {
    Clock::time_point at;
    int64_t pictures;
    int64_t bytes;
  };
  Clock::duration span_;
  std::deque<Sample> samples_;
};

// The speed line; "—" for a speed not known yet, and for a time left that cannot be
// told (no rate, nothing going or nothing left).
std::wstring QueueSpeedText(const std::optional<QueueSpeed::Rate>& rate, int64_t picturesLeft);

}  // namespace pictavo
