#pragma once
// The skin library's window-procedure hooks, one per thread that attached a skin.
// A per-thread hook sees the messages sent to that thread's windows, which is where
// the program creates and tracks its pop-up menus.
#include <windows.h>

#include <map>
#include <mutex>

namespace pictavo {

class ThreadHooks {
 public:
  // Hooks the calling thread's windows with `procedure` (a WH_CALLWNDPROC hook).
  bool InstallForCurrentThread(HOOKPROC procedure);
  // Removes every hook; called before the library is unloaded, because a hook left
  // behind would call into unmapped code.
  void RemoveAll();

 private:
  std::mutex mutex_;
  std::map<DWORD, HHOOK> hooks_;
};

}  // namespace pictavo
