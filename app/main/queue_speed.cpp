/*
 * Turns running totals into a rate and the rate into the queue window's speed line. Add keeps
 * samples in time order within a sliding span, and Current divides the difference between the
 * oldest and the newest by the time between them.
 */
#include "app/main/queue_speed.h"

#include <cmath>
#include <cwchar>

namespace pictavo {
namespace {

constexpr wchar_t kUnknown[] = L"—";

std::wstring Printed(const wchar_t* format, double value) {
  wchar_t text[32] = {};
  std::swprintf(text, 32, format, value);
  return text;
}

// The unit is chosen before rounding, so 1048575 bytes read 1024KB/秒, not 1.0MB/秒.
std::wstring BytesRateText(double bytes) {
  if (bytes < 1024) return std::to_wstring(std::llround(bytes)) + L"B/秒";
  if (bytes < 1024 * 1024) return std::to_wstring(std::llround(bytes / 1024)) + L"KB/秒";
  return Printed(L"%.1f", bytes / (1024 * 1024)) + L"MB/秒";
}

// 80 seconds give 约1分20秒; 3725 give 约1小时2分, as seconds are dropped from an hour on.
std::wstring TimeLeftText(int64_t seconds) {
  if (seconds < 60) return L"约" + std::to_wstring(seconds) + L"秒";
  if (seconds < 3600) {
    const int64_t rest = seconds % 60;
    return L"约" + std::to_wstring(seconds / 60) + L"分" + (rest ? std::to_wstring(rest) + L"秒" : L"");
  }
  const int64_t minutes = seconds / 60 % 60;
  return L"约" + std::to_wstring(seconds / 3600) + L"小时" + (minutes ? std::to_wstring(minutes) + L"分" : L"");
}

}  // namespace

void QueueSpeed::Add(Clock::time_point at, int64_t picturesEnded, int64_t bytesSaved) {
  if (!samples_.empty() &&
      (at < samples_.back().at || picturesEnded < samples_.back().pictures || bytesSaved < samples_.back().bytes)) {
    samples_.clear();
  }
  // The new sample is itself within the span, so the loop below stops at it at the latest and
  // never empties the deque.
  samples_.push_back({at, picturesEnded, bytesSaved});
  while (samples_.front().at < at - span_) samples_.pop_front();
}

std::optional<QueueSpeed::Rate> QueueSpeed::Current() const {
  if (samples_.size() < 2) return std::nullopt;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  const double seconds = std::chrono::duration<double>(last.at - first.at).count();
  // Also keeps the divisor away from zero.
  if (seconds < 1) return std::nullopt;
  return Rate{static_cast<double>(last.pictures - first.pictures) / seconds,
              static_cast<double>(last.bytes - first.bytes) / seconds};
}

std::wstring QueueSpeedText(const std::optional<QueueSpeed::Rate>& rate, int64_t picturesLeft) {
  std::wstring text = L"速度：";
  text += rate ? Printed(L"%.1f", rate->pictures) + L"张/秒，" + BytesRateText(rate->bytes) : kUnknown;
  text += L"　剩余：";
  // Rounded up: "约0秒" while pictures are left would say they are done.
  const bool timeKnown = rate && rate->pictures > 0 && picturesLeft > 0;
  // 10 pictures left at 3 a second take 3.33 seconds and show as 约4秒.
  text += timeKnown ? TimeLeftText(static_cast<int64_t>(std::ceil(static_cast<double>(picturesLeft) / rate->pictures)))
                    : kUnknown;
  return text;
}

}  // namespace pictavo
