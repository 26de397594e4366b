// The queue's status texts.

#include <gtest/gtest.h>

#include <string>

#include "app/download/queue_status.h"

namespace pictavo {
namespace {

TEST(QueueStatusTest, TextsForOneSetAndForAQueue) {
  struct Case {
    // Filled by position: sets, pictures downloaded, failed, skipped, then sets not fetched; the
    // end text names unfetched sets before skipped pictures.
    QueueCounts counts;
    int setPosition;
    // Failures stay out of the running text: {1, 2, 3, 4, 0} shows only 2 downloaded and 4
    // skipped.
    std::wstring count;
    std::wstring end;
  };
  // One set omits the 共…套 total, unless its fetch failed, as in {1, 0, 0, 0, 1}.
  const Case cases[] = {
      {{1, 3, 0, 0, 0}, 1, L"提示：已下载3张", L"提示：下载已完成！"},
      {{1, 2, 1, 0, 0}, 1, L"提示：已下载2张", L"提示：下载已完成！1张下载失败"},
      {{1, 2, 0, 4, 0}, 1, L"提示：已下载2张，跳过4张", L"提示：下载已完成！跳过4张"},
      {{1, 2, 3, 4, 0}, 1, L"提示：已下载2张，跳过4张", L"提示：下载已完成！3张下载失败，跳过4张"},
      {{0, 0, 0, 0, 0}, 1, L"提示：已下载0张", L"提示：下载已完成！"},
      {{20, 5, 0, 0, 0}, 2, L"提示：第2/20套，已下载5张", L"提示：下载已完成！共20套，已下载5张"},
      {{3, 9, 2, 1, 1},
       3,
       L"提示：第3/3套，已下载9张，跳过1张",
       L"提示：下载已完成！共3套，已下载9张，2张下载失败，1套获取失败，跳过1张"},
      {{1, 0, 0, 0, 1}, 1, L"提示：已下载0张", L"提示：下载已完成！共1套，已下载0张，1套获取失败"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QueueCountText(c.counts, c.setPosition), c.count);
    EXPECT_EQ(QueueEndText(c.counts), c.end);
  }
  // Even with three sets, this text gives no set total.
  EXPECT_EQ(QueueNoRoomText({3, 7, 2, 0, 0}), L"提示：磁盘空间不足，下载已停止！已下载7张，2张下载失败");
}

}  // namespace
}  // namespace pictavo
