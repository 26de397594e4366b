#pragma once
// Progress on a window's taskbar button (Windows 7 and later). The shell's taskbar list
// is made once the shell says the button exists ("TaskbarButtonCreated", which comes
// again when Explorer restarts or the hidden window shows again); until then, and on a
// system that has none, every call only remembers what to show. Whatever was asked
// last is shown as soon as a button is there.
//
// Threads: the window's thread only.

#include <windows.h>

#include <shobjidl.h>

#include <cstdint>
#include <functional>

#include "app/shell/com_objects.h"

namespace pictavo {

enum class TaskbarState {
  kNone,    // no progress on the button
  kNormal,  // green
  kPaused,  // yellow
  kError,   // red
};

// Makes a taskbar list ready for use (HrInit done); empty when the system has none.
using TaskbarListMaker = std::function<ComObject<ITaskbarList3>()>;

// The system's own: CoCreateInstance of CLSID_TaskbarList. Needs COM on the thread.
ComObject<ITaskbarList3> MakeSystemTaskbarList();

class TaskbarProgress {
 public:
  // For `window`, a top-level window of this thread; `make` stands in for the system's
  // taskbar list in tests.
  explicit TaskbarProgress(HWND window, TaskbarListMaker make = MakeSystemTaskbarList);
  TaskbarProgress(const TaskbarProgress&) = delete;
  TaskbarProgress& operator=(const TaskbarProgress&) = delete;

  // The window's procedure hands this every message it does not handle itself; true when
  // it was the shell's word that the button exists, which this has then handled.
  bool OnWindowMessage(UINT message);

  // `done` of `total` (past total shows as full). Shown while the state is not kNone.
  void SetProgress(uint64_t done, uint64_t total);
  void SetState(TaskbarState state);

  // Whether a taskbar list is there to show it.
  bool Showing() const { return static_cast<bool>(list_); }

 private:
  void Show();  // what was asked last, to the list, where it shows something else

  ComApartment com_;
  HWND window_;
  TaskbarListMaker make_;
  UINT buttonCreated_;
  ComObject<ITaskbarList3> list_;
  TaskbarState state_ = TaskbarState::kNone;
  uint64_t done_ = 0;
  uint64_t total_ = 0;
  // What the list shows, so that a count that did not move costs no call.
  bool shownKnown_ = false;
  TaskbarState shownState_ = TaskbarState::kNone;
  uint64_t shownDone_ = 0;
  uint64_t shownTotal_ = 0;
};

}  // namespace pictavo
