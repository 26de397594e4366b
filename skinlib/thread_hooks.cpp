#include "skinlib/thread_hooks.h"

namespace pictavo {

bool ThreadHooks::InstallForCurrentThread(HOOKPROC procedure) {
  const DWORD thread = GetCurrentThreadId();
  std::lock_guard lock(mutex_);
  // A thread that ended took its hook with it and its id may have been given to a
  // new thread, so an entry for this id is replaced rather than trusted.
  if (auto found = hooks_.find(thread); found != hooks_.end()) {
    UnhookWindowsHookEx(found->second);
    hooks_.erase(found);
  }
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, procedure, nullptr, thread);
  if (!hook) return false;
  hooks_.emplace(thread, hook);
  return true;
}

void ThreadHooks::RemoveAll() {
  std::lock_guard lock(mutex_);
  for (const auto& [thread, hook] : hooks_) UnhookWindowsHookEx(hook);
  hooks_.clear();
}

}  // namespace pictavo
