/*
 * Holds the property names and values through which the skinning, mouse and painting code share a
 * button's state.
 */
#pragma once
// Window properties that skinned controls carry.
namespace pictavo::skin_prop {

inline constexpr wchar_t kWindowType[] = L"Comet_WindowType";
inline constexpr wchar_t kCheck[] = L"Comet_bCheck";
inline constexpr wchar_t kDrawState[] = L"Comet_DrawState";
inline constexpr wchar_t kTrackMouseEvent[] = L"Comet_bTrackMouseEvent";

inline constexpr int kSkinnedPushButton = 5;

// Normal is 0, so a button whose state was never written reads as normal.
enum DrawState : int { kNormal = 0, kHot = 1, kPressed = 2 };

}  // namespace pictavo::skin_prop
