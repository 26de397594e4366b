#pragma once
// Names of the window properties in which a frame window keeps its state, and typed access.
#include <windows.h>

#include "frame/resources/window_helpers.h"

namespace pictavo::frame_prop {

inline constexpr wchar_t kDuiIndex[] = L"Comet_DUIIndex";
inline constexpr wchar_t kBannerHeight[] = L"Comet_BannerHeight";
inline constexpr wchar_t kStatusHeight[] = L"Comet_StatusHeight";
inline constexpr wchar_t kMaximizeBox[] = L"Comet_MaximizeBox";
inline constexpr wchar_t kMaximize[] = L"Comet_Maximize";
inline constexpr wchar_t kMinimize[] = L"Comet_bMinimize";
inline constexpr wchar_t kSizeBox[] = L"Comet_bSizeBox";
inline constexpr wchar_t kMinWidth[] = L"Comet_MinWidth";
inline constexpr wchar_t kMinHeight[] = L"Comet_MinHeight";
inline constexpr wchar_t kTracking[] = L"Comet_bTracking";
// A press on the banner or status strip that becomes a window move once the mouse has
// moved past the drag threshold; its client point packed as in a mouse message.
inline constexpr wchar_t kMovePending[] = L"Comet_bMovePending";
inline constexpr wchar_t kMovePressAt[] = L"Comet_MovePressAt";
inline constexpr wchar_t kBuiltWidth[] = L"Comet_nWidth";
inline constexpr wchar_t kBuiltHeight[] = L"Comet_nHeight";
inline constexpr wchar_t kChildWindow[] = L"Comet_hWndChild";
inline constexpr wchar_t kHelpClick[] = L"Comet_Event_HelpClick";
inline constexpr wchar_t kMainMenuClick[] = L"Comet_Event_MainMenuClick";
inline constexpr wchar_t kCacheDc[] = L"CometCacheDC";
inline constexpr wchar_t kBackDc[] = L"CometBackDC";
inline constexpr wchar_t kCacheBitmap[] = L"CometCacheBitmap";
inline constexpr wchar_t kCacheOldBitmap[] = L"CometCacheOldBitmap";
inline constexpr wchar_t kBackBitmap[] = L"CometBackBitmap";
inline constexpr wchar_t kBackOldBitmap[] = L"CometBackOldBitmap";

inline int ReadInt(HWND window, const wchar_t* name) { return static_cast<int>(ReadProperty(window, name)); }
inline void WriteInt(HWND window, const wchar_t* name, int value) { WriteProperty(window, name, value); }

template <typename Handle>
Handle ReadHandle(HWND window, const wchar_t* name) {
  return reinterpret_cast<Handle>(ReadProperty(window, name));
}
template <typename Handle>
void WriteHandle(HWND window, const wchar_t* name, Handle handle) {
  WriteProperty(window, name, reinterpret_cast<LONG_PTR>(handle));
}

}  // namespace pictavo::frame_prop
