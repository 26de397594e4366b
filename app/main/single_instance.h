#pragma once
// One running program per program folder. The sets and the record of saved pictures
// live beside the program, so two programs started from the same folder would save the
// same pictures twice: a second start brings the running program's window to the front
// and ends. A copy in another folder runs on its own.
//
// The folder's mark is a named mutex in the session's own namespace, named after a hash
// of the folder's full path in one normal form (separators, case, 8.3 names). The running
// program also keeps a message-only window named after the same hash, through which a
// second start asks it to show itself.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/kernel_handle.h"

namespace pictavo {

// The folder that holds this program, without a trailing separator.
std::wstring ProgramFolderOfThisProcess();

// The hash of a folder's path in its normal form: the same for every spelling of one
// folder (another case, "/" for "\", a trailing separator, a short name).
uint64_t ProgramFolderHash(const std::wstring& folder);
std::wstring ProgramFolderMutexName(const std::wstring& folder);

// Holds a program folder's mark for as long as it lives. UI thread: the window through
// which a second start reaches this program is served by the thread's message loop.
class ProgramFolderClaim {
 public:
  ProgramFolderClaim();
  ~ProgramFolderClaim();
  ProgramFolderClaim(const ProgramFolderClaim&) = delete;
  ProgramFolderClaim& operator=(const ProgramFolderClaim&) = delete;

  // True when this program is the folder's one program (also when the mark cannot be
  // made at all: better two programs than none). False when another program runs from
  // the folder: its window has been shown and brought to the front, or it did not show
  // one within `wait` (it is still starting, or hangs).
  // A program that is leaving holds the mark until it has ended; the claim waits for it.
  bool Claim(const std::wstring& folder, std::chrono::milliseconds wait = std::chrono::seconds(10));

  // The window a second start shows ("显示程序") and brings to the front.
  void ShowOnSecondStart(HWND mainWindow);

 private:
  class Door;
  void Release();

  KernelHandle mutex_;
  bool held_ = false;
  std::unique_ptr<Door> door_;
};

}  // namespace pictavo
