#pragma once
// The table of frame records, indexed from 1. A frame window's "Comet_DUIIndex" names its
// place. Used only on the thread that owns the frame windows.
#include <windows.h>

#include <memory>
#include <vector>

#include "frame/object/frame_record.h"

namespace pictavo {

class FrameTable {
 public:
  int frameCount() const { return static_cast<int>(records_.size()); }
  FrameRecord* At(int index) {
    return index >= 1 && index <= frameCount() ? records_[static_cast<size_t>(index - 1)].get() : nullptr;
  }
  // Position of the window's record, 0 when it has none.
  int Find(HWND window) const;
  // Appends and returns the new position.
  int Append(std::unique_ptr<FrameRecord> record);
  // Removes the window's first record and renumbers "Comet_DUIIndex" of the rest.
  void Remove(HWND window);

 private:
  std::vector<std::unique_ptr<FrameRecord>> records_;
};

FrameTable& TheFrameTable();

// The window's record through its "Comet_DUIIndex"; null unless the index is in range and
// names a record of this very window.
FrameRecord* LookupRecord(HWND window);

}  // namespace pictavo
