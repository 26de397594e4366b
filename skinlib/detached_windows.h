#pragma once
// The windows the skin library was told to leave alone. Any thread may ask.
#include <windows.h>

#include <mutex>
#include <unordered_set>

namespace pictavo {

class DetachedWindows {
 public:
  void Add(HWND window);
  // Forgets a window that is going away, so that a later window given the same
  // handle is skinned again.
  void Remove(HWND window);
  bool Contains(HWND window) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_set<HWND> windows_;
};

}  // namespace pictavo
