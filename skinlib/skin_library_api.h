#pragma once
// The three entry points of "SkinSharp.dll", our skin library, as the program calls
// them after loading the library and looking the names up with GetProcAddress.
//
// Calling convention: __stdcall (WINAPI) on both targets. The names are exported
// undecorated on both targets (no "_Name@24" on 32-bit), so the program looks up the
// plain names below.
//
// Results: nonzero for success, 0 for failure; nothing else is reported.
#include <windows.h>

namespace pictavo {

// Reads the skin data (".SHE", see skinlib/skin_data.h) and starts skinning the pop-up
// menus of the calling thread. `password` is accepted for callers that pass one and is
// not used: our skin data are not encrypted (the program passes ""). The three integers
// are reserved and should be 0. Fails, changing nothing, on data it does not understand.
using SkinAttachResProc = int(WINAPI*)(const void* data, int size, const char* password, int reserved1, int reserved2,
                                       int reserved3);

// Sets the opacity of pop-up menus, 0 (invisible) to 255 (opaque; menus are then left
// as the system draws them). Fails, changing nothing, outside 0..255.
using SkinSetMenuAlphaProc = int(WINAPI*)(int alpha);

// Puts a window on the list of windows the library never touches. Fails for a handle
// that names no window.
using SkinDetachExProc = int(WINAPI*)(HWND window);

inline constexpr char kSkinAttachResName[] = "SkinH_AttachRes";
inline constexpr char kSkinSetMenuAlphaName[] = "SkinH_SetMenuAlpha";
inline constexpr char kSkinDetachExName[] = "SkinH_DetachEx";

inline constexpr wchar_t kSkinLibraryFileName[] = L"SkinSharp.dll";

// The entry point `name` of a loaded library as the typed pointer `Proc`, or null.
// The detour through a plain function pointer type is the cast GCC accepts without
// -Wcast-function-type.
template <typename Proc>
Proc FindSkinEntry(HMODULE library, const char* name) {
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

}  // namespace pictavo
