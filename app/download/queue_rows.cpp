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

QueueProgress QueueProgressOf(const QueueSnapshot& snapshot) {
  QueueProgress progress;
  int64_t knownTotal = 0;
  int64_t knownSets = 0;
  std::vector<int64_t> unknownEnded;
  for (const QueueRow& row : snapshot.rows) {
    const int64_t ended = static_cast<int64_t>(row.saved) + row.skipped + row.failed;
    progress.ended += ended;
    if (row.total >= 0) {
      knownTotal += row.total;
      ++knownSets;
      progress.total += std::max<int64_t>(row.total, ended);
    } else if (QueueSetFinished(row.state)) {
      progress.total += ended;
    } else {
      unknownEnded.push_back(ended);
    }
  }
  const int64_t average = knownSets > 0 ? (knownTotal + knownSets / 2) / knownSets : 0;
  for (const int64_t ended : unknownEnded) progress.total += std::max(average, ended);
  return progress;
}

}  // namespace pictavo
