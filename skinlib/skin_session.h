#pragma once
// What the skin library holds for the process between the program's calls: the menu
// opacity, the windows to leave alone and the hooks through which it sees pop-up
// menus appear. The skin data's colours are checked but not applied: menus keep the
// system's colours and only take the opacity.
#include <windows.h>

#include <atomic>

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

 private:
  static LRESULT CALLBACK WindowProcedureHook(int code, WPARAM wParam, LPARAM lParam);
  void OnWindowShowing(HWND window);
  void OnWindowDestroyed(HWND window);

  // 255 leaves menus opaque and untouched until the program asks for less.
  std::atomic<int> menuAlpha_{255};
  DetachedWindows detached_;
  ThreadHooks hooks_;
};

}  // namespace pictavo
