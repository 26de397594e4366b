#pragma once
// Where a saved picture goes, as a wide path: the program's folder may hold any
// character, so only the set's folder name (from the site's title, GBK) and the file
// name are converted, once, here.
#include <cstddef>
#include <string>

namespace pictavo {

// MAX_PATH less its NUL: the longest plain path Windows takes.
inline constexpr size_t kLongestPlainPath = 259;

// program directory + "/" + the folder name fitted (FitFolderName) to the room the
// directory leaves, so that every picture path of the set stays within a plain path. A
// directory that leaves too little room still gets a short name (the files then need
// the long-path form). Never the program directory itself: an empty name becomes
// the unnamed-set folder.
std::wstring SetFolderPath(const std::wstring& programDirectory, const std::string& gbkFolder);

// set folder + "\转载注明出处QQ：4827163950（" + number + "）.jpg"
std::wstring PictureFilePath(const std::wstring& setFolder, int fileNumber);

}  // namespace pictavo
