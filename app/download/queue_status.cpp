/*
 * Builds the status line's Chinese texts purely from the counts passed in, holding no state, so
 * callers must pass a consistent snapshot; zero counts are mostly left out.
 */
#include "app/download/queue_status.h"

namespace pictavo {
namespace {

std::wstring Number(int n) { return std::to_wstring(n); }

}  // namespace

std::wstring QueueCountText(const QueueCounts& counts, int setPosition) {
  std::wstring text = L"提示：";
  if (counts.sets > 1) text += L"第" + Number(setPosition) + L"/" + Number(counts.sets) + L"套，";
  text += L"已下载" + Number(counts.saved) + L"张";
  if (counts.skipped > 0) text += L"，跳过" + Number(counts.skipped) + L"张";
  return text;
}

std::wstring QueueEndText(const QueueCounts& counts) {
  std::wstring text = L"提示：下载已完成！";
  // A lone set whose page failed takes the longer form below, since only that names failed sets:
  // "共1套，已下载0张，1套获取失败".
  if (counts.sets <= 1 && counts.failedSets == 0) {
    // One set: the single set's own message, with the skipped pictures after it.
    if (counts.failed > 0) text += Number(counts.failed) + L"张下载失败";
    // The comma is needed only after a failure count: 2 failed and 3 skipped give "2张下载失败，跳过3张",
    // none failed "跳过3张".
    if (counts.skipped > 0) text += (counts.failed > 0 ? L"，跳过" : L"跳过") + Number(counts.skipped) + L"张";
    return text;
  }
  text += L"共" + Number(counts.sets) + L"套，已下载" + Number(counts.saved) + L"张";
  if (counts.failed > 0) text += L"，" + Number(counts.failed) + L"张下载失败";
  if (counts.failedSets > 0) text += L"，" + Number(counts.failedSets) + L"套获取失败";
  if (counts.skipped > 0) text += L"，跳过" + Number(counts.skipped) + L"张";
  return text;
}

std::wstring QueueNoRoomText(const QueueCounts& counts) {
  // Failures are stated even at 0; skipped pictures and failed sets are not mentioned.
  return L"提示：磁盘空间不足，下载已停止！已下载" + Number(counts.saved) + L"张，" + Number(counts.failed) +
         L"张下载失败";
}

std::wstring WithRecordLost(const std::wstring& endText) {
  return endText + L"（无法保存下载记录，已下载的图片下次不能跳过）";
}

}  // namespace pictavo
