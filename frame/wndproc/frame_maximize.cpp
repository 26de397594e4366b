#include "frame/wndproc/frame_maximize.h"

#include "frame/object/frame_table.h"
#include "frame/object/page_display.h"

namespace pictavo {

bool HoldsFrameMaximize(HWND window) {
  const FrameRecord* record = LookupRecord(window);
  return record && record->restoreBounds.has_value();
}

bool IsFrameMaximized(HWND window) { return IsZoomed(window) || HoldsFrameMaximize(window); }

void MaximizeFrame(HWND window) {
  FrameRecord* record = LookupRecord(window);
  if (!record) return;
  // Minimised while maximised, it comes back as it was: maximised already.
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  if (IsFrameMaximized(window)) return;
  RECT bounds{};
  GetWindowRect(window, &bounds);
  // The work area of the screen the window is on, not always the primary one.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT work{};
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    work = monitor.rcWork;
  } else {
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  }
  record->restoreBounds = bounds;
  // Before the move: the WM_SIZE it sends draws the frame with the Restore button.
  UpdateMaximizeState(window, true);
  SetWindowPos(window, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

bool RestoreFrame(HWND window) {
  FrameRecord* record = LookupRecord(window);
  if (!record || !record->restoreBounds) return false;
  const RECT bounds = *record->restoreBounds;
  record->restoreBounds.reset();
  UpdateMaximizeState(window, false);
  SetWindowPos(window, nullptr, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

}  // namespace pictavo
