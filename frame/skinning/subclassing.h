#pragma once
// Window subclassing shared by the frame and the skinned controls: each window is
// subclassed at most once and keeps the procedure it had before in "SmartSkin_WndProc".
#include <windows.h>

namespace pictavo {

inline constexpr wchar_t kOldProcProperty[] = L"SmartSkin_WndProc";

// Installs `procedure` unless the window already has a saved procedure; true if installed.
bool Subclass(HWND window, WNDPROC procedure);

// Hands a message to the window's saved procedure (DefWindowProc if it has none).
LRESULT CallOldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace pictavo
