#pragma once
// Start-up of the skin library: put our SkinSharp.dll into the system directory when
// it is not there yet, load it from there and hand it the program's skin.
#include <windows.h>

#include <string>

#include "base/loaded_module.h"
#include "app/system_directory/system_directory.h"

namespace pictavo {

inline constexpr int kMenuAlpha = 235;

// Path of the library file in `directory` ("...\\SkinSharp.dll").
std::wstring SkinLibraryPath(const std::wstring& directory);

// Writes the library the program carries into `directory` unless a file of that name
// is already there (a file there is used as it is), loads it by that full path and
// calls it: the skin data, menu opacity 235, and the main window left to the frame.
// The library is loaded by full path rather than through the search order, which
// would also pick up a planted "SkinSharp.dll" from the current directory.
// False, with nothing kept loaded, when the library cannot be loaded or lacks an
// entry point; start-up goes on without it then. On success `library` keeps the
// library loaded for as long as it lives.
bool InstallSkinLibrary(HWND mainWindow, LoadedModule& library, const std::wstring& directory = SystemDirectory());

}  // namespace pictavo
