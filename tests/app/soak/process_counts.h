#pragma once
// What this process holds, counted from inside. Wine answers GetProcessHandleCount,
// GetGuiResources and the private-usage figure with zeros, so each count is taken the
// way that works on Windows and under Wine alike.

#include <cstddef>
#include <string>

namespace pictavo::testing {

struct ProcessCounts {
  std::size_t handles = 0;      // kernel handles of this process (system handle list)
  std::size_t gdiObjects = 0;   // live GDI objects (handle table probed by index)
  std::size_t userObjects = 0;  // windows and menus of this process (handle table probed by index)
  std::size_t threads = 0;
  std::size_t privateBytes = 0;  // committed private memory (heaps commit in large steps)
  std::size_t heapBytes = 0;     // bytes in use in blocks of the process's heaps (malloc and new too)

  std::string Line() const;
};

ProcessCounts CountProcess();

}  // namespace pictavo::testing
