#include "app/settings/skin_settings_file.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace pictavo {
namespace {

// The ANSI INI functions take an ANSI path. A directory the ANSI code page cannot
// spell would be turned into another path by best-fit characters, so it is refused.
std::optional<std::string> AnsiPath(const std::wstring& path) {
  if (path.empty()) return std::nullopt;
  BOOL usedDefault = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(), static_cast<int>(path.size()),
                                       nullptr, 0, nullptr, &usedDefault);
  if (size <= 0 || usedDefault) return std::nullopt;
  std::string ansi(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.data(), static_cast<int>(path.size()), ansi.data(), size,
                      nullptr, &usedDefault);
  if (usedDefault) return std::nullopt;
  return ansi;
}

}  // namespace

std::wstring SkinSettingsPath(const std::wstring& directory) {
  return PathInDirectory(directory, kSkinSettingsFileName);
}

std::string ReadStoredBackground(const std::wstring& directory) {
  if (directory.empty()) return {};
  const auto path = AnsiPath(SkinSettingsPath(directory));
  if (!path) return {};
  std::vector<char> buffer(kSkinSettingsValueBuffer, '\0');
  const DWORD length = GetPrivateProfileStringA(kSkinSettingsSection, kSkinSettingsKey, "", buffer.data(),
                                                static_cast<DWORD>(buffer.size()), path->c_str());
  return std::string(buffer.data(), length);
}

bool WriteStoredBackground(std::string_view value, const std::wstring& directory) {
  if (directory.empty()) return false;
  const auto path = AnsiPath(SkinSettingsPath(directory));
  if (!path) return false;
  const std::string text(value);
  return WritePrivateProfileStringA(kSkinSettingsSection, kSkinSettingsKey, text.c_str(), path->c_str()) != FALSE;
}

}  // namespace pictavo
