#pragma once
// Which connection fetches which bytes of a file. Every byte belongs to exactly one
// segment, a segment's bytes are handed out once, in order, and only to the segment's
// owner, so each byte of the file is written exactly once whatever the connections do.
// Not thread-safe: the task guards it with its lock.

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
  int64_t start = 0;  // the segment's next byte to write
  int64_t end = 0;
  // The claimed bytes lie ahead on the claimer's open stream: no new request.
  bool continuesStream = false;
};

class RangePlan {
 public:
  // How many connections a file of this size gets: one below 4096 bytes or when the
  // size is unknown (negative), otherwise up to maxConnections, each with at least
  // minRangeBytes.
  static int ConnectionCountFor(int64_t size, int maxConnections, int64_t minRangeBytes);

  // size < 0: unknown, one open segment that ends where the stream ends. The bytes before
  // firstByte are on disk already (a part file being continued); the rest is split.
  RangePlan(int64_t size, int parts, int64_t firstByte = 0);

  int64_t Size() const { return size_; }
  const std::vector<RangeSegment>& Segments() const { return segments_; }

  void Assign(int segment, int owner) { segments_[segment].owner = owner; }
  bool Owns(int segment, int owner) const { return segments_[segment].owner == owner; }
  // The owner gives its unwritten bytes back; another connection may claim them. A
  // connection that no longer owns the segment changes nothing.
  void Release(int segment, int owner);

  // Of `available` bytes arriving at the segment's position, how many belong to it; the
  // position moves past them. Returns the file offset they go to in *offset. 0 when
  // `owner` does not hold the segment.
  int64_t Take(int segment, int owner, int64_t available, int64_t* offset);

  // An open-ended stream ended: the file ends here.
  void EndOfStream(int segment);
  // The size of a file planned without one became known. True when it is the plan's
  // size now; false when the plan already has another size or more bytes were written.
  bool LearnSize(int64_t size);

  bool SegmentDone(int segment) const { return segments_[segment].pos >= segments_[segment].end; }

  // Further work for `owner`, whose stream stands at streamPosition (-1: no open stream).
  // With ranges usable: an unowned segment that goes on exactly where the stream stands,
  // then any unowned segment, then the back half of the largest remaining range if both
  // halves keep at least minSplitBytes. Without ranges (the server refuses or ignores
  // them, so every request returns the file from its first byte): the nearest unowned
  // segment ahead on the stream, whose bytes the stream reaches by skipping, then any
  // unowned segment, which takes a new request from the start.
  std::optional<RangeClaim> ClaimFurther(int owner, int64_t streamPosition, int64_t minSplitBytes, bool rangesUsable);

  bool HasUnownedWork() const;
  // The first segment with bytes left that nobody holds, or -1.
  int FirstUnowned() const;
  bool Complete() const;
  int64_t BytesWritten() const;

 private:
  std::optional<RangeClaim> Claim(int segment, int owner, bool continuesStream);

  int64_t size_;
  std::vector<RangeSegment> segments_;
};

}  // namespace pictavo
