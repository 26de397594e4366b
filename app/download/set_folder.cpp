#include "app/download/set_folder.h"

#include <windows.h>

#include "app/download/folder_name.h"
#include "app/download/picture_path.h"
#include "base/long_path.h"

namespace pictavo {
namespace {

// Shorter names to fall back on when the fitted one cannot be made: a file system may
// count a name's bytes rather than its characters (255 bytes are 85 Chinese characters in
// UTF-8, as under Wine on Linux).
constexpr long long kFallbackFolderNames[] = {80, static_cast<long long>(kShortestFittedFolderName)};

bool MakeFolder(const std::wstring& folder) {
  const std::wstring path = LongPathForm(folder);
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::optional<std::wstring> MakeSetFolder(const std::wstring& programDirectory, const std::string& gbkName) {
  std::wstring folder = SetFolderPath(programDirectory, gbkName);
  if (MakeFolder(folder)) return folder;
  for (const long long characters : kFallbackFolderNames) {
    folder = SetFolderPath(programDirectory, FitFolderName(gbkName, characters));
    if (MakeFolder(folder)) return folder;
  }
  return std::nullopt;
}

bool RemakeSetFolder(const std::wstring& folder) { return MakeFolder(folder); }

}  // namespace pictavo
