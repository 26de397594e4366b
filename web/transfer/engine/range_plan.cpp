/*
 * Splits a file into segments and tracks how far each has been handed out for writing. The
 * constructor lays them out; a connection holds one through Assign or a claim, and Take moves its
 * position as bytes arrive. ClaimFurther gives out unowned segments first, and otherwise halves
 * the largest remaining one, which shortens its owner's range. Segments are appended but never
 * removed, so an index stays valid as long as the plan.
 */
#include "web/transfer/engine/range_plan.h"

#include <algorithm>
#include <limits>

namespace pictavo {

int RangePlan::ConnectionCountFor(int64_t size, int maxConnections, int64_t minRangeBytes) {
  if (size < kSingleConnectionBelow || maxConnections <= 1) return 1;
  // 10000 bytes with minRangeBytes 3000 and maxConnections 5 give 3 connections.
  const int64_t bySize = std::max<int64_t>(1, size / std::max<int64_t>(1, minRangeBytes));
  return static_cast<int>(std::min<int64_t>(maxConnections, bySize));
}

RangePlan::RangePlan(int64_t size, int parts, int64_t firstByte) : size_(size) {
  if (size < 0) {
    segments_.push_back({0, 0, std::numeric_limits<int64_t>::max(), kNoOwner});
    return;
  }
  firstByte = std::clamp<int64_t>(firstByte, 0, size);
  const int64_t left = size - firstByte;
  // No more parts than bytes, so a segment is empty only when nothing is left to fetch; that
  // single segment counts as done at once.
  parts = static_cast<int>(std::clamp<int64_t>(parts, 1, std::max<int64_t>(1, left)));
  const int64_t base = left / parts;
  int64_t start = firstByte;
  for (int i = 0; i < parts; ++i) {
    // The last part takes the remainder: 10 bytes in 3 parts become [0,3), [3,6) and [6,10).
    const int64_t end = i == parts - 1 ? size : start + base;
    segments_.push_back({start, start, end, kNoOwner});
    start = end;
  }
}

void RangePlan::Release(int segment, int owner) {
  if (segments_[segment].owner == owner) segments_[segment].owner = kNoOwner;
}

int64_t RangePlan::Take(int segment, int owner, int64_t available, int64_t* offset) {
  RangeSegment& s = segments_[segment];
  *offset = s.pos;
  if (s.owner != owner) return 0;
  // A split may have lowered the end since the owner's request: 100 bytes arriving at position 950
  // of a segment that now ends at 1000 yield 50.
  const int64_t n = std::max<int64_t>(0, std::min(available, s.end - s.pos));
  s.pos += n;
  return n;
}

void RangePlan::EndOfStream(int segment) {
  RangeSegment& s = segments_[segment];
  if (size_ < 0) {
    s.end = s.pos;
    size_ = s.pos;
  }
}

bool RangePlan::LearnSize(int64_t size) {
  if (size_ >= 0) return size_ == size;
  // Unknown sizes are planned as one open segment.
  RangeSegment& s = segments_.front();
  if (size < s.pos) return false;
  s.end = size;
  size_ = size;
  return true;
}

std::optional<RangeClaim> RangePlan::Claim(int segment, int owner, bool continuesStream) {
  RangeSegment& s = segments_[segment];
  s.owner = owner;
  return RangeClaim{segment, s.pos, s.end, continuesStream};
}

std::optional<RangeClaim> RangePlan::ClaimFurther(int owner, int64_t streamPosition, int64_t minSplitBytes,
                                                  bool rangesUsable) {
  auto open = [](const RangeSegment& s) { return s.owner == kNoOwner && s.pos < s.end; };
  if (streamPosition >= 0) {
    int ahead = -1;
    for (size_t i = 0; i < segments_.size(); ++i) {
      const RangeSegment& s = segments_[i];
      if (!open(s) || s.pos < streamPosition) continue;
      if (rangesUsable && s.pos != streamPosition) continue;  // skipping costs more than a new request
      if (ahead < 0 || s.pos < segments_[ahead].pos) ahead = static_cast<int>(i);
    }
    if (ahead >= 0) return Claim(ahead, owner, true);
  }
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (open(segments_[i])) return Claim(static_cast<int>(i), owner, false);
  }
  if (!rangesUsable || size_ < 0) return std::nullopt;
  int largest = -1;
  for (size_t i = 0; i < segments_.size(); ++i) {
    const RangeSegment& s = segments_[i];
    // Each segment with bytes left has an owner here, since the loop above returns any other.
    if (largest < 0 || s.end - s.pos > segments_[largest].end - segments_[largest].pos) {
      largest = static_cast<int>(i);
    }
  }
  if (largest < 0) return std::nullopt;
  const int64_t remaining = segments_[largest].end - segments_[largest].pos;
  // With minSplitBytes 1000, a remainder of 1999 stays whole, while 2001 splits into 1000 and
  // 1001.
  if (remaining < 2 * std::max<int64_t>(1, minSplitBytes)) return std::nullopt;
  const int64_t middle = segments_[largest].pos + remaining / 2;
  // The new segment must copy the old end before the next line lowers it; the halves then meet
  // without gap or overlap.
  segments_.push_back({middle, middle, segments_[largest].end, kNoOwner});
  segments_[largest].end = middle;
  return Claim(static_cast<int>(segments_.size() - 1), owner, false);
}

bool RangePlan::HasUnownedWork() const { return FirstUnowned() >= 0; }

int RangePlan::FirstUnowned() const {
  for (size_t i = 0; i < segments_.size(); ++i) {
    const RangeSegment& s = segments_[i];
    if (s.owner == kNoOwner && s.pos < s.end) return static_cast<int>(i);
  }
  return -1;
}

bool RangePlan::Complete() const {
  if (size_ < 0) return false;
  return std::all_of(segments_.begin(), segments_.end(), [](const RangeSegment& s) { return s.pos >= s.end; });
}

int64_t RangePlan::BytesWritten() const {
  int64_t total = 0;
  // Bytes before the constructor's firstByte are not counted.
  for (const RangeSegment& s : segments_) total += s.pos - s.start;
  return total;
}

}  // namespace pictavo
