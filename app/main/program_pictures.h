#pragma once
// The pictures and icons the program carries; they live as long as the program.

#include <windows.h>

#include "base/bytes.h"

namespace pictavo {

enum class BuiltinBackground;

enum class ProgramPictureId {
  PageIcon,  // icon file: the icon of every page tab
  TrayIcon,  // icon file: the notification-area icon
  About,     // JPEG: the about page
};

ByteView ProgramPicture(ProgramPictureId id);

// The JPEG of a built-in background.
ByteView BackgroundPicture(BuiltinBackground choice);

// The tray icon at the small-icon size, made once and kept for the whole run.
HICON TrayIconHandle();

}  // namespace pictavo
