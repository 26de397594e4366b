#include "app/skin_library/skin_library_installer.h"

#include <span>

#include "app/skin_library/file_if_missing.h"
#include "pictavo/embedded/kSkinData.h"
#include "pictavo/embedded/kSkinLibrary.h"
#include "skinlib/skin_library_api.h"

namespace pictavo {

std::wstring SkinLibraryPath(const std::wstring& directory) { return PathInDirectory(directory, kSkinLibraryFileName); }

bool InstallSkinLibrary(HWND mainWindow, LoadedModule& library, const std::wstring& directory) {
  if (directory.empty()) return false;
  const std::wstring path = SkinLibraryPath(directory);
  // A failed write (no right to write there, or the file exists) is not an error:
  // loading below decides.
  WriteFileIfMissing(path, std::span(embedded::kSkinLibrary, embedded::kSkinLibrarySize));

  LoadedModule loaded(LoadLibraryW(path.c_str()));
  if (!loaded) return false;
  const auto attachRes = FindSkinEntry<SkinAttachResProc>(loaded.get(), kSkinAttachResName);
  const auto setMenuAlpha = FindSkinEntry<SkinSetMenuAlphaProc>(loaded.get(), kSkinSetMenuAlphaName);
  const auto detachEx = FindSkinEntry<SkinDetachExProc>(loaded.get(), kSkinDetachExName);
  if (!attachRes || !setMenuAlpha || !detachEx) return false;

  // Their results are not acted on: an unskinned start is still a good start.
  attachRes(embedded::kSkinData, static_cast<int>(embedded::kSkinDataSize), "", 0, 0, 0);
  setMenuAlpha(kMenuAlpha);
  detachEx(mainWindow);
  library = std::move(loaded);
  return true;
}

}  // namespace pictavo
