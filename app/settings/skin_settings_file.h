#pragma once
// The settings file "skin.ini" in the system directory: section "皮肤配置", key "类型",
// holding the stored background value (see background_choice.h).
//
// The file holds GBK section and key names and values, as the ANSI INI functions write
// them on a Chinese system, so files written by earlier versions keep working; on a
// system with another ANSI code page the bytes pass through unchanged. The directory
// itself may hold any character.
#include <cstddef>
#include <string>
#include <string_view>

#include "app/system_directory/system_directory.h"

namespace pictavo {

inline constexpr wchar_t kSkinSettingsFileName[] = L"skin.ini";
inline constexpr char kSkinSettingsSection[] = "\xC6\xA4\xB7\xF4\xC5\xE4\xD6\xC3";  // "皮肤配置"
inline constexpr char kSkinSettingsKey[] = "\xC0\xE0\xD0\xCD";                      // "类型"
inline constexpr std::size_t kSkinSettingsValueBuffer = 10240;

// Path of the settings file in `directory` ("...\\skin.ini").
std::wstring SkinSettingsPath(const std::wstring& directory);

// The stored value; empty when the file, section or key is missing. A value is read into
// a buffer of 10,240 bytes: a longer one is cut short to what it holds.
std::string ReadStoredBackground(const std::wstring& directory = SystemDirectory());

// Stores `value`; false when it could not be written (for example without the right
// to write into the directory).
bool WriteStoredBackground(std::string_view value, const std::wstring& directory = SystemDirectory());

// Any other value of the same file, by section and key (GBK), read and written the same
// way; empty when missing.
std::string ReadSettingsValue(std::string_view section, std::string_view key,
                              const std::wstring& directory = SystemDirectory());
bool WriteSettingsValue(std::string_view section, std::string_view key, std::string_view value,
                        const std::wstring& directory = SystemDirectory());

// The stored value for a picture file the user chose: its GBK path when GBK holds every
// character of it, else the escaped UTF-8 form (see background_choice.h).
std::string StoredValueForPath(const std::wstring& path);
// The path a stored file value names; empty when it names none.
std::wstring PathOfStoredValue(std::string_view value);

}  // namespace pictavo
