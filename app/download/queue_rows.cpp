#include "app/download/queue_rows.h"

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

}  // namespace pictavo
