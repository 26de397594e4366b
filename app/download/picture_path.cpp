#include "app/download/picture_path.h"

#include "app/download/folder_name.h"
#include "base/gbk_wide.h"

namespace pictavo {

std::wstring SetFolderPath(const std::wstring& programDirectory, const std::string& gbkFolder) {
  return programDirectory + L"/" + GbkToWide(gbkFolder);
}

std::wstring PictureFilePath(const std::wstring& setFolder, int fileNumber) {
  return setFolder + L"\\" + GbkToWide(PictureFileName(fileNumber));
}

}  // namespace pictavo
