#include "app/settings/skin_settings_file.h"

#include <windows.h>

#include "app/settings/background_choice.h"
#include "base/gbk_wide.h"
#include "base/utf8_wide.h"

#include <algorithm>
#include <vector>

namespace pictavo {
namespace {

// The file's bytes are what the ANSI INI functions would read and write. Those take an
// ANSI file path, which cannot name a directory outside the ANSI code page; so the wide
// functions are called with the wide path, and the section, key and value are carried
// through the ANSI code page exactly as the ANSI functions carry them.
std::wstring FromAnsi(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size);
  return wide;
}

std::string ToAnsi(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size, nullptr, nullptr);
  return bytes;
}

}  // namespace

std::wstring SkinSettingsPath(const std::wstring& directory) {
  return PathInDirectory(directory, kSkinSettingsFileName);
}

std::string ReadStoredBackground(const std::wstring& directory) {
  return ReadSettingsValue(kSkinSettingsSection, kSkinSettingsKey, directory);
}

bool WriteStoredBackground(std::string_view value, const std::wstring& directory) {
  return WriteSettingsValue(kSkinSettingsSection, kSkinSettingsKey, value, directory);
}

std::string ReadSettingsValue(std::string_view section, std::string_view key, const std::wstring& directory) {
  if (directory.empty()) return {};
  std::vector<wchar_t> buffer(kSkinSettingsValueBuffer, L'\0');
  const DWORD length = GetPrivateProfileStringW(FromAnsi(section).c_str(), FromAnsi(key).c_str(), L"", buffer.data(),
                                                static_cast<DWORD>(buffer.size()), SkinSettingsPath(directory).c_str());
  std::wstring value(buffer.data(), length);
  std::string bytes = ToAnsi(value);
  // The buffer holds bytes: a longer value is cut short at a whole character.
  while (bytes.size() >= kSkinSettingsValueBuffer) {
    const std::size_t over = bytes.size() - kSkinSettingsValueBuffer + 1;
    value.resize(value.size() - std::max<std::size_t>(1, over / 2));
    bytes = ToAnsi(value);
  }
  return bytes;
}

bool WriteSettingsValue(std::string_view section, std::string_view key, std::string_view value,
                        const std::wstring& directory) {
  if (directory.empty()) return false;
  return WritePrivateProfileStringW(FromAnsi(section).c_str(), FromAnsi(key).c_str(), FromAnsi(value).c_str(),
                                    SkinSettingsPath(directory).c_str()) != FALSE;
}

std::string StoredValueForPath(const std::wstring& path) {
  if (std::optional<std::string> gbk = WideToGbkExactly(path)) return *gbk;
  return EscapedUtf8Path(WideToUtf8(path));
}

std::wstring PathOfStoredValue(std::string_view value) {
  if (IsEscapedUtf8Path(value)) {
    const std::optional<std::string> utf8 = UnescapedUtf8Path(value);
    return utf8 ? Utf8ToWide(*utf8) : std::wstring();
  }
  return GbkToWide(value);
}

}  // namespace pictavo
