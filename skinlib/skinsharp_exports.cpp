// The exported entry points of SkinSharp.dll. Their names are plain C names listed in
// skinsharp.def (skinsharp32.def on 32-bit), so they stay undecorated on 32-bit stdcall too.
#include <type_traits>

#include "skinlib/skin_library_api.h"
#include "skinlib/skin_session.h"

extern "C" {

int WINAPI SkinH_AttachRes(const void* data, int size, const char* /*password*/, int /*reserved1*/, int /*reserved2*/,
                           int /*reserved3*/) {
  return pictavo::SkinSession::Instance().Attach(data, size) ? 1 : 0;
}

int WINAPI SkinH_SetMenuAlpha(int alpha) { return pictavo::SkinSession::Instance().SetMenuAlpha(alpha) ? 1 : 0; }

int WINAPI SkinH_DetachEx(HWND window) { return pictavo::SkinSession::Instance().Detach(window) ? 1 : 0; }

BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved) {
  // Only on FreeLibrary: at process exit (reserved set) other threads are gone and
  // hooks die with the process.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) pictavo::SkinSession::Instance().Shutdown();
  return TRUE;
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&SkinH_AttachRes), pictavo::SkinAttachResProc>);
static_assert(std::is_same_v<decltype(&SkinH_SetMenuAlpha), pictavo::SkinSetMenuAlphaProc>);
static_assert(std::is_same_v<decltype(&SkinH_DetachEx), pictavo::SkinDetachExProc>);
