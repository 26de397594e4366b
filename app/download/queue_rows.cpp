/*
 * Names a set's state for display and estimates the progress of the whole queue. Add gathers sums
 * one set at a time; Result fills in the sets of unknown size, and needs all of them added first,
 * because their estimate is the average of the known ones.
 */
#include "app/download/queue_rows.h"

#include <algorithm>
#include <vector>

namespace pictavo {

std::wstring QueueSetStateText(QueueSetState state) {
  switch (state) {
    case QueueSetState::kWaiting:
      return L"等待";
    case QueueSetState::kFetchingPage:
      return L"获取中";
    case QueueSetState::kSaving:
      return L"下载中";
    case QueueSetState::kDone:
      return L"已完成";
    case QueueSetState::kFailed:
      return L"失败";
    case QueueSetState::kPaused:
      return L"已暂停";
    case QueueSetState::kStopped:
      return L"已停止";
  }
  return L"";
}

bool QueueSetFinished(QueueSetState state) { return state == QueueSetState::kDone || state == QueueSetState::kFailed; }

void QueueProgressCount::Add(int total, int ended, QueueSetState state) {
  ended_ += ended;
  if (total >= 0) {
    knownTotal_ += total;
    ++knownSets_;
    // More ended than listed raises the total, so the progress cannot pass its end.
    total_ += std::max<int64_t>(total, ended);
  } else if (QueueSetFinished(state)) {
    total_ += ended;
  } else {
    // A set not listed yet counts at least what it ended; the average may say more.
    unknownLeast_.push_back(ended);
  }
}

QueueProgress QueueProgressCount::Result() const {
  QueueProgress progress;
  progress.ended = ended_;
  progress.total = total_;
  // Rounded to the nearest whole: listed sets of 10 and 13 give (23 + 1) / 2 = 12. An unlisted set
  // with 2 ended then counts 12, one with 15 ended counts 15.
  const int64_t average = knownSets_ > 0 ? (knownTotal_ + knownSets_ / 2) / knownSets_ : 0;
  for (const int64_t ended : unknownLeast_) progress.total += std::max(average, ended);
  return progress;
}

QueueProgress QueueProgressOf(const QueueSnapshot& snapshot) {
  QueueProgressCount count;
  for (const QueueRow& row : snapshot.rows) count.Add(row.total, row.saved + row.skipped + row.failed, row.state);
  return count.Result();
}

}  // namespace pictavo
