/*
 * Keeps the frame records in a vector and ties each window to its place by a 1-based property,
 * which LookupRecord reads instead of searching.
 */
#include "frame/object/frame_table.h"

#include "frame/object/frame_properties.h"

namespace pictavo {

int FrameTable::Find(HWND window) const {
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i]->hwnd == window) return static_cast<int>(i + 1);
  }
  return 0;
}

int FrameTable::Append(std::unique_ptr<FrameRecord> record) {
  records_.push_back(std::move(record));
  return frameCount();
}

void FrameTable::Remove(HWND window) {
  const int position = Find(window);
  if (position == 0) return;
  records_.erase(records_.begin() + (position - 1));
  // Erasing moves later records down: with 2 of 3 removed, the window that read 3 must now read 2,
  // or LookupRecord would return null.
  for (size_t i = 0; i < records_.size(); ++i) {
    frame_prop::WriteInt(records_[i]->hwnd, frame_prop::kDuiIndex, static_cast<int>(i + 1));
  }
}

FrameTable& TheFrameTable() {
  static FrameTable table;
  return table;
}

FrameRecord* LookupRecord(HWND window) {
  if (!window) return nullptr;
  FrameRecord* record = TheFrameTable().At(frame_prop::ReadInt(window, frame_prop::kDuiIndex));
  return record && record->hwnd == window ? record : nullptr;
}

}  // namespace pictavo
