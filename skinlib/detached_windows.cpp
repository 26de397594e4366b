/*
 * Each operation takes the same mutex around its single set access, so threads can add, remove and
 * ask concurrently.
 */
#include "skinlib/detached_windows.h"

namespace pictavo {

void DetachedWindows::Add(HWND window) {
  std::lock_guard lock(mutex_);
  windows_.insert(window);
}

void DetachedWindows::Remove(HWND window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
}

bool DetachedWindows::Contains(HWND window) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(window);
}

}  // namespace pictavo
