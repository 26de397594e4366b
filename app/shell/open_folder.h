#pragma once
// A saved set's folder in Explorer, its first picture selected. Named by the caller from
// what it saved, so the folder may have gone since (deleted, moved, on a drive taken
// out): then nothing is opened and the caller is told.
//
// Threads: any with a message loop (the shell may start a window of its own).

#include <windows.h>

#include <shtypes.h>

#include <functional>
#include <string>

namespace pictavo {

enum class FolderOpened {
  kSelected,    // the folder is open with the file selected
  kOpened,      // the folder is open (the file was not there, or could not be selected)
  kFolderGone,  // no such folder: nothing was opened
  kFailed,      // the shell could not show it
};

// The shell's two ways of showing a folder; tests stand in for them.
struct FolderShell {
  // Opens `folder` with `item`, one of its children, selected.
  std::function<HRESULT(PCIDLIST_ABSOLUTE folder, PCUITEMID_CHILD item)> openSelecting;
  // Opens the folder alone.
  std::function<bool(const std::wstring& folder)> open;
};

// SHOpenFolderAndSelectItems, and the "explore" verb (which a file does not have, so a
// folder that became a file meanwhile is never run).
FolderShell SystemFolderShell();

// `folder` and `firstFile` as full paths ("/" or "\"); `firstFile` may be empty.
FolderOpened OpenFolderSelecting(const std::wstring& folder, const std::wstring& firstFile,
                                 const FolderShell& shell = SystemFolderShell());

}  // namespace pictavo
