#pragma once
// Where a saved picture goes, as a wide path: the program's folder may hold any
// character, so only the set's folder name (from the site's title, GBK) and the file
// name are converted, once, here.
#include <string>

namespace pictavo {

// program directory + "/" + folder; the program directory itself when `gbkFolder` is empty.
std::wstring SetFolderPath(const std::wstring& programDirectory, const std::string& gbkFolder);

// set folder + "\转载注明出处QQ：4827163950（" + number + "）.jpg"
std::wstring PictureFilePath(const std::wstring& setFolder, int fileNumber);

}  // namespace pictavo
