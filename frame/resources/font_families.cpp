/*
 * Builds the ordered list of font families that text can be drawn with, asking GDI what is
 * installed. EnumerateFamilies runs the query and CollectFamily gathers the answers into a vector
 * passed through the callback's LPARAM. AddOnce keeps the first place of a repeated name, so the
 * order stays best first.
 */
#include "frame/resources/font_families.h"

#include <windows.h>

#include <algorithm>

#include "base/gdi_handles.h"

namespace pictavo {
namespace {

void AddOnce(std::vector<std::wstring>& names, std::wstring name) {
  if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

// GDI can report one family several times, for instance once per character set, and AddOnce merges
// these. Returning 1 keeps the enumeration going.
int CALLBACK CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM names) {
  // GDI+ draws only TrueType and OpenType families; "@" names are the vertical forms.
  if ((type & TRUETYPE_FONTTYPE) != 0 && font->lfFaceName[0] != L'@') {
    AddOnce(*reinterpret_cast<std::vector<std::wstring>*>(names), font->lfFaceName);
  }
  return 1;
}

std::vector<std::wstring> EnumerateFamilies(BYTE charSet, std::wstring_view face) {
  std::vector<std::wstring> names;
  // lfFaceName holds 32 characters with its terminator, so a name of 32 or more cannot be asked
  // for and counts as not installed.
  if (face.size() >= LF_FACESIZE) return names;
  const WindowDc screen(nullptr);
  if (!screen) return names;
  LOGFONTW wanted{};
  wanted.lfCharSet = charSet;
  face.copy(wanted.lfFaceName, face.size());
  EnumFontFamiliesExW(screen.get(), &wanted, &CollectFamily, reinterpret_cast<LPARAM>(&names), 0);
  return names;
}

}  // namespace

std::vector<std::wstring> ChineseFontFamilies() { return EnumerateFamilies(GB2312_CHARSET, L""); }

bool FontFamilyInstalled(std::wstring_view name) {
  // An empty name has to be refused first: GDI would take it as a request for all families and
  // make it look installed.
  return !name.empty() && !EnumerateFamilies(DEFAULT_CHARSET, name).empty();
}

std::vector<std::wstring> FontFamilyCandidates(std::wstring_view preferred) {
  std::vector<std::wstring> names;
  // GDI+ may make a family for a name that is not installed and then draw nothing.
  if (FontFamilyInstalled(preferred)) AddOnce(names, std::wstring(preferred));
  for (std::wstring& name : ChineseFontFamilies()) AddOnce(names, std::move(name));
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    for (const wchar_t* face : {metrics.lfMessageFont.lfFaceName, metrics.lfCaptionFont.lfFaceName}) {
      if (FontFamilyInstalled(face)) AddOnce(names, face);
    }
  }
  return names;
}

}  // namespace pictavo
