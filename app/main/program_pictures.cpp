/*
 * Maps picture identifiers to the byte arrays built into the program, and makes the
 * notification-area icon from one of them. The two lookups hand out views over those arrays, while
 * the icon is built on demand and its handle kept.
 */
#include "app/main/program_pictures.h"

#include "app/settings/background_choice.h"
#include "base/gdi_handles.h"
#include "frame/resources/picture_loaders.h"
#include "pictavo/embedded/kAboutPicture.h"
#include "pictavo/embedded/kAutumnPicture.h"
#include "pictavo/embedded/kPageIconFile.h"
#include "pictavo/embedded/kSpringPicture.h"
#include "pictavo/embedded/kSummerPicture.h"
#include "pictavo/embedded/kTrayIconFile.h"
#include "pictavo/embedded/kWinterPicture.h"

namespace pictavo {
ByteView ProgramPicture(ProgramPictureId id) {
  using namespace embedded;
  switch (id) {
    case ProgramPictureId::PageIcon:
      return ViewOf(kPageIconFile, kPageIconFileSize);
    case ProgramPictureId::TrayIcon:
      return ViewOf(kTrayIconFile, kTrayIconFileSize);
    case ProgramPictureId::About:
      return ViewOf(kAboutPicture, kAboutPictureSize);
  }
  // Reached only by a value outside the enumeration; the caller then gets a default view.
  return {};
}

ByteView BackgroundPicture(BuiltinBackground choice) {
  using namespace embedded;
  switch (choice) {
    case BuiltinBackground::Spring:
      return ViewOf(kSpringPicture, kSpringPictureSize);
    case BuiltinBackground::Summer:
      return ViewOf(kSummerPicture, kSummerPictureSize);
    case BuiltinBackground::Autumn:
      return ViewOf(kAutumnPicture, kAutumnPictureSize);
    case BuiltinBackground::Winter:
      return ViewOf(kWinterPicture, kWinterPictureSize);
  }
  return {};
}

HICON TrayIconHandle() {
  // Made on the first call, so the small-icon width is read once and a later change of it has no
  // effect. Callers borrow the handle.
  static const IconHandle icon = IconOfSize(ProgramPicture(ProgramPictureId::TrayIcon), GetSystemMetrics(SM_CXSMICON));
  return icon.get();
}

}  // namespace pictavo
