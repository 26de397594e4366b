// How a file's bytes are shared out among connections, each byte exactly once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "web/transfer/engine/range_plan.h"

namespace pictavo {
namespace {

TEST(RangePlanTest, ConnectionCount) {
  struct Case {
    int64_t size;
    int maxConnections;
    int64_t minRange;
    int expected;
  };
  const Case cases[] = {
      {-1, 5, 1024, 1},      {0, 5, 1024, 1},      {4095, 5, 1, 1},       {4096, 5, 1, 5},
      {600000, 5, 16384, 5}, {40000, 5, 16384, 2}, {600000, 1, 16384, 1}, {600000, 0, 16384, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RangePlan::ConnectionCountFor(c.size, c.maxConnections, c.minRange), c.expected)
        << c.size << " " << c.maxConnections;
  }
}

// Every byte of the file is handed out exactly once, whatever the claims and splits.
void ExpectEachByteOnce(RangePlan& plan, int owners, int64_t minSplit) {
  std::vector<int> written(static_cast<size_t>(plan.Size()), 0);
  std::vector<int> segmentOf(owners);
  for (int i = 0; i < owners && i < static_cast<int>(plan.Segments().size()); ++i) {
    plan.Assign(i, i);
    segmentOf[i] = i;
  }
  std::vector<bool> active(owners, true);
  for (int owner = static_cast<int>(plan.Segments().size()); owner < owners; ++owner) active[owner] = false;
  // Owners take turns receiving uneven pieces; a finished owner claims further work.
  for (int round = 0; std::find(active.begin(), active.end(), true) != active.end(); ++round) {
    ASSERT_LT(round, 100000);
    for (int owner = 0; owner < owners; ++owner) {
      if (!active[owner]) continue;
      int64_t offset = 0;
      const int64_t n = plan.Take(segmentOf[owner], owner, 37 + owner * 101, &offset);
      for (int64_t i = 0; i < n; ++i) ++written[static_cast<size_t>(offset + i)];
      if (plan.SegmentDone(segmentOf[owner])) {
        std::optional<RangeClaim> claim = plan.ClaimFurther(owner, -1, minSplit, true);
        if (claim) {
          segmentOf[owner] = claim->segment;
        } else {
          active[owner] = false;
        }
      }
    }
  }
  EXPECT_TRUE(plan.Complete());
  EXPECT_EQ(plan.BytesWritten(), plan.Size());
  for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], 1) << "byte " << i;
}

TEST(RangePlanTest, EveryByteWrittenOnceAcrossSplits) {
  for (int64_t size : {1, 4096, 10007, 600000}) {
    for (int parts : {1, 3, 5}) {
      SCOPED_TRACE(std::to_string(size) + " in " + std::to_string(parts));
      RangePlan plan(size, parts);
      int64_t covered = 0;
      for (const RangeSegment& s : plan.Segments()) {
        EXPECT_EQ(s.start, covered);
        covered = s.end;
      }
      EXPECT_EQ(covered, size);
      ExpectEachByteOnce(plan, parts, 64);
    }
  }
}

TEST(RangePlanTest, ClaimsPreferTheOpenStreamThenOrphansThenSplits) {
  RangePlan plan(1000, 4);  // 0-250-500-750-1000
  for (int i = 0; i < 4; ++i) plan.Assign(i, i);
  int64_t offset = 0;
  ASSERT_EQ(plan.Take(0, 0, 250, &offset), 250);
  plan.Take(2, 2, 10, &offset);
  plan.Release(1, 1);
  plan.Release(2, 2);
  // Owner 0's stream is at 250, where the orphaned segment 1 begins.
  std::optional<RangeClaim> claim = plan.ClaimFurther(0, 250, 10, true);
  ASSERT_TRUE(claim);
  EXPECT_TRUE(claim->continuesStream);
  EXPECT_EQ(claim->segment, 1);
  ASSERT_EQ(plan.Take(1, 0, 250, &offset), 250);
  // The next claim gets the rest of segment 2 from its position, with a new request.
  claim = plan.ClaimFurther(5, -1, 10, true);
  ASSERT_TRUE(claim);
  EXPECT_FALSE(claim->continuesStream);
  EXPECT_EQ(claim->start, 510);
  EXPECT_EQ(claim->end, 750);
  // Nothing orphaned: the largest remainder (segment 3, 750-1000) is halved.
  claim = plan.ClaimFurther(6, -1, 10, true);
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->start, 875);
  EXPECT_EQ(claim->end, 1000);
  EXPECT_EQ(plan.Segments()[3].end, 875);
  // No split that would leave less than the minimum on either side.
  EXPECT_FALSE(plan.ClaimFurther(7, -1, 200, true));
  EXPECT_FALSE(plan.ClaimFurther(7, -1, 10, false));
}

TEST(RangePlanTest, OnlyTheOwnerWritesAndReleases) {
  RangePlan plan(1000, 2);
  plan.Assign(0, 0);
  plan.Assign(1, 1);
  int64_t offset = 0;
  EXPECT_EQ(plan.Take(1, 0, 100, &offset), 0);  // not owner 0's segment
  plan.Release(1, 0);
  EXPECT_TRUE(plan.Owns(1, 1));
  EXPECT_FALSE(plan.HasUnownedWork());
  plan.Release(1, 1);
  EXPECT_EQ(plan.FirstUnowned(), 1);
  EXPECT_EQ(plan.Take(1, 1, 100, &offset), 0);  // given back: no longer owner 1's either
}

// Without ranges every request returns the file from byte 0, so a running stream takes
// the nearest orphaned bytes ahead of it by skipping; those behind it need a new request.
TEST(RangePlanTest, WithoutRangesAStreamContinuesOverOthersBytes) {
  RangePlan plan(1000, 4);  // 0-250-500-750-1000
  for (int i = 0; i < 4; ++i) plan.Assign(i, i);
  int64_t offset = 0;
  plan.Take(0, 0, 100, &offset);
  plan.Take(1, 1, 250, &offset);
  plan.Take(3, 3, 30, &offset);
  plan.Release(0, 0);  // 100-250 orphaned, behind the stream
  plan.Release(3, 3);  // 780-1000 orphaned, ahead
  plan.Release(2, 2);  // 500-750 orphaned, ahead
  std::optional<RangeClaim> claim = plan.ClaimFurther(1, 250, 10, false);
  ASSERT_TRUE(claim);
  EXPECT_TRUE(claim->continuesStream);
  EXPECT_EQ(claim->start, 500);
  plan.Take(2, 1, 250, &offset);
  claim = plan.ClaimFurther(1, 750, 10, false);
  ASSERT_TRUE(claim);
  EXPECT_TRUE(claim->continuesStream);
  EXPECT_EQ(claim->start, 780);  // 750-780 is written: the stream skips it
  plan.Take(3, 1, 220, &offset);
  claim = plan.ClaimFurther(1, 1000, 10, false);
  ASSERT_TRUE(claim);
  EXPECT_FALSE(claim->continuesStream);
  EXPECT_EQ(claim->start, 100);
  // With ranges usable, bytes ahead but not adjacent are not worth skipping to.
  RangePlan ranged(1000, 2);
  ranged.Assign(0, 0);
  ranged.Take(0, 0, 500, &offset);
  claim = ranged.ClaimFurther(0, 400, 10, true);
  ASSERT_TRUE(claim);
  EXPECT_FALSE(claim->continuesStream);
}

TEST(RangePlanTest, UnknownSizeEndsWithTheStream) {
  RangePlan plan(-1, 5);
  ASSERT_EQ(plan.Segments().size(), 1u);
  plan.Assign(0, 0);
  int64_t offset = 0;
  EXPECT_EQ(plan.Take(0, 0, 1234, &offset), 1234);
  EXPECT_FALSE(plan.Complete());
  EXPECT_FALSE(plan.ClaimFurther(1, -1, 1, true));
  plan.EndOfStream(0);
  EXPECT_TRUE(plan.Complete());
  EXPECT_EQ(plan.Size(), 1234);

  // A later answer may tell the size: the open segment ends there, unless more is written.
  RangePlan learning(-1, 1);
  learning.Assign(0, 0);
  learning.Take(0, 0, 100, &offset);
  EXPECT_FALSE(learning.LearnSize(99));
  EXPECT_TRUE(learning.LearnSize(300));
  EXPECT_TRUE(learning.LearnSize(300));
  EXPECT_FALSE(learning.LearnSize(301));
  EXPECT_EQ(learning.Take(0, 0, 1000, &offset), 200);
  EXPECT_TRUE(learning.Complete());
}

// A continued part file: only the bytes past it are planned, in as many parts as asked.
TEST(RangePlanTest, APlanCanStartPastBytesAlreadyOnDisk) {
  RangePlan one(10000, 1, 6000);
  ASSERT_EQ(one.Segments().size(), 1u);
  EXPECT_EQ(one.Segments()[0].start, 6000);
  EXPECT_EQ(one.Segments()[0].end, 10000);
  EXPECT_FALSE(one.Complete());
  RangePlan whole(10000, 1, 10000);  // every byte there: nothing to fetch
  EXPECT_TRUE(whole.Complete());
  EXPECT_FALSE(whole.ClaimFurther(0, -1, 1, true));
  RangePlan split(10000, 4, 6000);
  ASSERT_EQ(split.Segments().size(), 4u);
  int64_t covered = 6000;
  for (const RangeSegment& s : split.Segments()) {
    EXPECT_EQ(s.start, covered);
    EXPECT_EQ(s.pos, s.start);
    covered = s.end;
  }
  EXPECT_EQ(covered, 10000);
}

}  // namespace
}  // namespace pictavo
