#include "app/download/picture_path.h"

#include <climits>

#include "app/download/folder_name.h"
#include "base/gbk_wide.h"

namespace pictavo {

namespace {

// The transfer service writes a picture first as name + ".part" up to ".part9" and, when
// the name is taken, renames it with "(1)" up to "(99)" before ".jpg"; both counted, so
// either fits.
size_t LongestPictureFileName() {
  static const size_t longest = GbkToWide(PictureFileName(INT_MAX)).size() + 4 + 6;
  return longest;
}

}  // namespace

std::wstring SetFolderPath(const std::wstring& programDirectory, const std::string& gbkFolder) {
  // Wide sizes are UTF-16 units, as Windows counts path lengths; "/" and "\" take one each.
  const long long room = static_cast<long long>(kLongestPlainPath) -
                         static_cast<long long>(programDirectory.size() + 2 + LongestPictureFileName());
  return programDirectory + L"/" + GbkToWide(FitFolderName(gbkFolder, room));
}

std::wstring PictureFilePath(const std::wstring& setFolder, int fileNumber) {
  return setFolder + L"\\" + GbkToWide(PictureFileName(fileNumber));
}

}  // namespace pictavo
