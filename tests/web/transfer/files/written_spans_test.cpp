// Which bytes of a file are written, whatever the order they come in.

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "web/transfer/files/written_spans.h"

namespace pictavo {
namespace {

TEST(WrittenSpansTest, KnowsWhichBytesAreWrittenWhateverTheOrder) {
  using Parts = std::vector<std::pair<int64_t, int64_t>>;
  WrittenSpans spans;
  EXPECT_EQ(spans.Within(0, 100), Parts{});
  spans.Add(10, 20);
  spans.Add(30, 40);
  spans.Add(20, 25);  // touches the first: one span
  spans.Add(50, 50);  // nothing
  EXPECT_EQ(spans.Within(0, 100), (Parts{{10, 25}, {30, 40}}));
  EXPECT_EQ(spans.Within(12, 35), (Parts{{12, 25}, {30, 35}}));
  EXPECT_EQ(spans.Within(25, 30), Parts{});
  EXPECT_EQ(spans.Within(39, 41), (Parts{{39, 40}}));
  spans.Add(5, 60);  // covers both
  EXPECT_EQ(spans.Within(0, 100), (Parts{{5, 60}}));
  spans.Add(70, 80);
  spans.Add(60, 70);  // closes the gap between two
  EXPECT_EQ(spans.Within(0, 100), (Parts{{5, 80}}));
}

}  // namespace
}  // namespace pictavo
