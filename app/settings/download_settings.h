#pragma once
// The download choices of the main menu, kept in the settings file beside the background
// choice, in a section of their own ("下载配置"), so that the background's section holds its
// one key and nothing else, as any reader of skin.ini expects.

#include <string>

#include "app/system_directory/system_directory.h"

namespace pictavo {

inline constexpr char kDownloadSettingsSection[] = "\xCF\xC2\xD4\xD8\xC5\xE4\xD6\xC3";  // "下载配置"
inline constexpr char kParallelKey[] = "\xCD\xAC\xCA\xB1\xCF\xC2\xD4\xD8";              // "同时下载"
inline constexpr char kSkipSavedKey[] = "\xCC\xF8\xB9\xFD\xD2\xD1\xCF\xC2\xD4\xD8";     // "跳过已下载"

struct DownloadSettings {
  int parallel = 1;       // pictures of a set in flight at once: 1, 2, 4 or 8
  bool skipSaved = true;  // pictures the archive holds are not fetched again
};

// The choices 同时下载 offers.
bool IsParallelChoice(int count);

// What is stored; the defaults where nothing (or nothing valid) is.
DownloadSettings ReadDownloadSettings(const std::wstring& directory = SystemDirectory());
// False when the file could not be written.
bool WriteDownloadSettings(const DownloadSettings& settings, const std::wstring& directory = SystemDirectory());

}  // namespace pictavo
