/*
 * Divides a download among connections and tracks how far each segment has been filled. In a
 * segment, start to pos is written and pos to end is still due. Take advances pos, and
 * ClaimFurther gives a connection an unowned segment or half of the largest one. Nothing here
 * takes a lock, so threads sharing a plan must take turns.
 */
#include "web/transfer/range_plan.h"

#include <algorithm>
#include <limits>

namespace pictavo {

int RangePlan::ConnectionCountFor(int64_t size, int maxConnections, int64_t minRangeBytes) {
  if (size < kSingleConnectionBelow || maxConnections <= 1) return 1;
  // 10,000,000 bytes with a minimum range of 4,000,000 gives 2, even if 8 connections are allowed.
  // The inner max prevents a division by zero.
  const int64_t bySize = std::max<int64_t>(1, size / std::max<int64_t>(1, minRangeBytes));
  return static_cast<int>(std::min<int64_t>(maxConnections, bySize));
}

RangePlan::RangePlan(int64_t size, int parts) : size_(size) {
  // A negative size means unknown: one open-ended segment serves until EndOfStream fixes the size.
  if (size < 0) {
    segments_.push_back({0, 0, std::numeric_limits<int64_t>::max(), kNoOwner});
    return;
  }
  parts = static_cast<int>(std::clamp<int64_t>(parts, 1, std::max<int64_t>(1, size)));
  const int64_t base = size / parts;
  int64_t start = 0;
  for (int i = 0; i < parts; ++i) {
    // The last part takes the remainder: size 10 in 3 parts gives 0-3, 3-6 and 6-10, ends
    // exclusive.
    const int64_t end = i == parts - 1 ? size : start + base;
    segments_.push_back({start, start, end, kNoOwner});
    start = end;
  }
}

int64_t RangePlan::Take(int segment, int64_t available, int64_t* offset) {
  RangeSegment& s = segments_[segment];
  // A split may have moved end back since the stream began, so fewer bytes than available can be
  // accepted, even 0.
  const int64_t n = std::max<int64_t>(0, std::min(available, s.end - s.pos));
  *offset = s.pos;
  s.pos += n;
  return n;
}

void RangePlan::EndOfStream(int segment) {
  RangeSegment& s = segments_[segment];
  // With a known size nothing changes: a stream that stops early leaves pos short of end, and
  // Complete stays false.
  if (size_ < 0) {
    s.end = s.pos;
    size_ = s.pos;
  }
}

std::optional<RangeClaim> RangePlan::ClaimFurther(int owner, int64_t streamPosition, int64_t minSplitBytes,
                                                  bool allowSplit) {
  auto claim = [&](int index, bool continues) {
    segments_[index].owner = owner;
    return RangeClaim{index, segments_[index].pos, segments_[index].end, continues};
  };
  // A segment beginning where the caller's stream stands comes first, as that stream can simply
  // read on.
  for (size_t i = 0; i < segments_.size(); ++i) {
    const RangeSegment& s = segments_[i];
    if (s.owner == kNoOwner && s.pos < s.end && s.pos == streamPosition) return claim(static_cast<int>(i), true);
  }
  for (size_t i = 0; i < segments_.size(); ++i) {
    const RangeSegment& s = segments_[i];
    if (s.owner == kNoOwner && s.pos < s.end) return claim(static_cast<int>(i), false);
  }
  if (!allowSplit || size_ < 0) return std::nullopt;
  int largest = -1;
  for (size_t i = 0; i < segments_.size(); ++i) {
    const RangeSegment& s = segments_[i];
    if (largest < 0 || s.end - s.pos > segments_[largest].end - segments_[largest].pos) {
      largest = static_cast<int>(i);
    }
  }
  if (largest < 0) return std::nullopt;
  RangeSegment& victim = segments_[largest];
  const int64_t remaining = victim.end - victim.pos;
  // Both halves must get at least minSplitBytes. With pos 100 and end 301, the split falls at 200.
  if (remaining < 2 * std::max<int64_t>(1, minSplitBytes)) return std::nullopt;
  const int64_t middle = victim.pos + remaining / 2;
  segments_.push_back({middle, middle, victim.end, owner});
  // push_back may have moved the segments, which would leave victim dangling, so the index is
  // used.
  segments_[largest].end = middle;
  const int index = static_cast<int>(segments_.size() - 1);
  return RangeClaim{index, middle, segments_[index].end, false};
}

bool RangePlan::Complete() const {
  if (size_ < 0) return false;
  return std::all_of(segments_.begin(), segments_.end(), [](const RangeSegment& s) { return s.pos >= s.end; });
}

int64_t RangePlan::BytesWritten() const {
  int64_t total = 0;
  for (const RangeSegment& s : segments_) total += s.pos - s.start;
  return total;
}

}  // namespace pictavo
