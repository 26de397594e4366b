#pragma once
// Which installed font family the frame's text is drawn in.
#include <string>
#include <string_view>
#include <vector>

namespace pictavo {

// Families to try, best first: `preferred`; then the installed families that have
// Chinese glyphs, found by the GB2312 character set through GDI; then the system's UI
// font. "宋体" is missing on many systems (Windows without the Chinese supplemental
// fonts, every Wine prefix without a replacement), and GDI+'s generic sans-serif family
// is no way out: in such a Wine prefix it draws nothing at all.
std::vector<std::wstring> FontFamilyCandidates(std::wstring_view preferred);

// The installed families with the GB2312 character set, in the order GDI lists them,
// without the vertical ("@") forms.
std::vector<std::wstring> ChineseFontFamilies();

// True when GDI lists a family of that name (a replacement the system maps it to counts).
bool FontFamilyInstalled(std::wstring_view name);

}  // namespace pictavo
