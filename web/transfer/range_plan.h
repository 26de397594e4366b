#pragma once
// Which connection fetches which bytes of a file. Every byte belongs to exactly one
// segment, and a segment's bytes are handed out once, in order, so each byte of the
// file is written exactly once. Not thread-safe: the task guards it with its lock.

#include <cstdint>
#include <optional>
#include <vector>

namespace pictavo {

inline constexpr int64_t kSingleConnectionBelow = 4096;
inline constexpr int kNoOwner = -1;

struct RangeSegment {
  int64_t start = 0;
  int64_t pos = 0;  // next byte to write
  int64_t end = 0;  // exclusive
  int owner = kNoOwner;
};

struct RangeClaim {
  int segment = 0;
  int64_t start = 0;
  int64_t end = 0;
  // The claimed bytes are the next ones on the claimer's open stream: no new request.
  bool continuesStream = false;
};

class RangePlan {
 public:
  // How many connections a file of this size gets: one below 4096 bytes or when the
  // size is unknown (negative), otherwise up to maxConnections, each with at least
  // minRangeBytes.
  static int ConnectionCountFor(int64_t size, int maxConnections, int64_t minRangeBytes);

  // size < 0: unknown, one open segment that ends where the stream ends.
  RangePlan(int64_t size, int parts);

  int64_t Size() const { return size_; }
  const std::vector<RangeSegment>& Segments() const { return segments_; }

  void Assign(int segment, int owner) { segments_[segment].owner = owner; }
  // The owner gives its unwritten bytes back (it failed); another connection may claim them.
  void Release(int segment) { segments_[segment].owner = kNoOwner; }

  // Of `available` bytes arriving at the segment's position, how many belong to it; the
  // position moves past them. Returns the file offset they go to in *offset.
  int64_t Take(int segment, int64_t available, int64_t* offset);

  // An open-ended stream ended: the file ends here.
  void EndOfStream(int segment);

  bool SegmentDone(int segment) const { return segments_[segment].pos >= segments_[segment].end; }

  // Further work for `owner`, whose segment is done: first an unowned segment that
  // continues its stream at streamPosition (or -1), then any unowned segment, then, when
  // allowSplit, the back half of the largest remaining range if both halves keep at
  // least minSplitBytes.
  std::optional<RangeClaim> ClaimFurther(int owner, int64_t streamPosition, int64_t minSplitBytes,
                                         bool allowSplit);

  bool Complete() const;
  int64_t BytesWritten() const;

 private:
  int64_t size_;
  std::vector<RangeSegment> segments_;
};

}  // namespace pictavo
