#pragma once
// What the skin library holds for the process between the program's calls: the
// attached skin, the menu opacity, the windows to leave alone and the hooks through
// which it sees pop-up menus appear.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>

#include "skinlib/detached_windows.h"
#include "skinlib/skin_data.h"
#include "skinlib/thread_hooks.h"

namespace pictavo {

class SkinSession {
 public:
  static SkinSession& Instance();

  bool Attach(const void* data, int size);
  bool SetMenuAlpha(int alpha);
  bool Detach(HWND window);
  // Ends the hooks before the library is unloaded.
  void Shutdown();

  std::optional<SkinColors> Colors() const;

 private:
  static LRESULT CALLBACK WindowProcedureHook(int code, WPARAM wParam, LPARAM lParam);
  void OnWindowShowing(HWND window);
  void OnWindowDestroyed(HWND window);

  mutable std::mutex colorsMutex_;
  std::optional<SkinColors> colors_;
  // 255 leaves menus opaque and untouched until the program asks for less.
  std::atomic<int> menuAlpha_{255};
  DetachedWindows detached_;
  ThreadHooks hooks_;
};

}  // namespace pictavo
