/*
 * Asks Windows for its system directory and joins file names onto a directory.
 */
#include "app/system_directory/system_directory.h"

#include <windows.h>

namespace pictavo {

std::wstring SystemDirectory() {
  std::wstring directory(MAX_PATH, L'\0');
  UINT length = GetSystemDirectoryW(directory.data(), static_cast<UINT>(directory.size()));
  // On success the length leaves out the terminator, so it is below the buffer size; on failure it
  // is 0, which gives an empty result.
  if (length >= directory.size()) {  // too small: the result is the size needed
    directory.resize(length);
    length = GetSystemDirectoryW(directory.data(), static_cast<UINT>(directory.size()));
    if (length >= directory.size()) length = 0;
  }
  directory.resize(length);
  return directory;
}

std::wstring PathInDirectory(std::wstring directory, std::wstring_view fileName) {
  // Both "C:\A" and "C:\A\" with "x" give "C:\A\\x".
  if (directory.empty() || directory.back() != L'\\') directory.push_back(L'\\');
  directory.push_back(L'\\');
  directory.append(fileName);
  return directory;
}

}  // namespace pictavo
