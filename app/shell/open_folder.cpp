#include "app/shell/open_folder.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "app/shell/com_objects.h"
#include "base/long_path.h"
#include "base/unique_handle.h"

namespace pictavo {
namespace {

void FreeItemIdList(PIDLIST_ABSOLUTE list) { ILFree(list); }
using ItemIdList = UniqueHandle<PIDLIST_ABSOLUTE, &FreeItemIdList>;

// The shell parses plain paths only: "\" throughout, and no long form ("\\?\"), which
// it takes for a name of its own.
std::wstring ShellPath(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

DWORD AttributesOf(const std::wstring& path) { return GetFileAttributesW(LongPathForm(path).c_str()); }

}  // namespace

FolderShell SystemFolderShell() {
  FolderShell shell;
  shell.openSelecting = [](PCIDLIST_ABSOLUTE folder, PCUITEMID_CHILD item) {
    return SHOpenFolderAndSelectItems(folder, 1, &item, 0);
  };
  shell.open = [](const std::wstring& folder) {
    return reinterpret_cast<INT_PTR>(
               ShellExecuteW(nullptr, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
  };
  return shell;
}

FolderOpened OpenFolderSelecting(const std::wstring& folder, const std::wstring& firstFile, const FolderShell& shell) {
  const std::wstring folderPath = ShellPath(folder);
  const DWORD attributes = folderPath.empty() ? INVALID_FILE_ATTRIBUTES : AttributesOf(folderPath);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return FolderOpened::kFolderGone;
  }
  const ComApartment com;
  if (!firstFile.empty() && com.Ready()) {
    const std::wstring filePath = ShellPath(firstFile);
    const DWORD fileAttributes = AttributesOf(filePath);
    if (fileAttributes != INVALID_FILE_ATTRIBUTES && !(fileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      const ItemIdList folderList(ILCreateFromPathW(folderPath.c_str()));
      const ItemIdList fileList(ILCreateFromPathW(filePath.c_str()));
      // Only a file right inside the folder can be selected in it.
      if (folderList && fileList && ILIsParent(folderList.get(), fileList.get(), TRUE) &&
          SUCCEEDED(shell.openSelecting(folderList.get(), ILFindLastID(fileList.get())))) {
        return FolderOpened::kSelected;
      }
    }
  }
  return shell.open(folderPath) ? FolderOpened::kOpened : FolderOpened::kFailed;
}

}  // namespace pictavo
