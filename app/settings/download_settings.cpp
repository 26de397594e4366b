#include "app/settings/download_settings.h"

#include "app/settings/skin_settings_file.h"

namespace pictavo {

bool IsParallelChoice(int count) { return count == 1 || count == 2 || count == 4 || count == 8; }

DownloadSettings ReadDownloadSettings(const std::wstring& directory) {
  DownloadSettings settings;
  const std::string parallel = ReadSettingsValue(kDownloadSettingsSection, kParallelKey, directory);
  // The length test comes first so that parallel[0] exists and "16" is not taken for 1. A stored
  // "4" gives '4' - '0' = 4, while "3" keeps the default.
  if (parallel.size() == 1 && IsParallelChoice(parallel[0] - '0')) settings.parallel = parallel[0] - '0';
  const std::string skip = ReadSettingsValue(kDownloadSettingsSection, kSkipSavedKey, directory);
  if (skip == "0") settings.skipSaved = false;
  return settings;
}

bool WriteDownloadSettings(const DownloadSettings& settings, const std::wstring& directory) {
  const int parallel = IsParallelChoice(settings.parallel) ? settings.parallel : 1;
  const bool wroteParallel =
      WriteSettingsValue(kDownloadSettingsSection, kParallelKey, std::to_string(parallel), directory);
  const bool wroteSkip =
      WriteSettingsValue(kDownloadSettingsSection, kSkipSavedKey, settings.skipSaved ? "1" : "0", directory);
  return wroteParallel && wroteSkip;
}

}  // namespace pictavo
