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
namespace {

Bytes Copy(const unsigned char* data, std::size_t size) { return Bytes(reinterpret_cast<const char*>(data), size); }

}  // namespace

Bytes ProgramPicture(ProgramPictureId id) {
  using namespace embedded;
  switch (id) {
    case ProgramPictureId::PageIcon:
      return Copy(kPageIconFile, kPageIconFileSize);
    case ProgramPictureId::TrayIcon:
      return Copy(kTrayIconFile, kTrayIconFileSize);
    case ProgramPictureId::About:
      return Copy(embedded::kAboutPicture, kAboutPictureSize);
  }
  return {};
}

Bytes BackgroundPicture(BuiltinBackground choice) {
  using namespace embedded;
  switch (choice) {
    case BuiltinBackground::Spring:
      return Copy(kSpringPicture, kSpringPictureSize);
    case BuiltinBackground::Summer:
      return Copy(kSummerPicture, kSummerPictureSize);
    case BuiltinBackground::Autumn:
      return Copy(kAutumnPicture, kAutumnPictureSize);
    case BuiltinBackground::Winter:
      return Copy(kWinterPicture, kWinterPictureSize);
  }
  return {};
}

HICON TrayIconHandle() {
  static const IconHandle icon =
      IconOfSize(ProgramPicture(ProgramPictureId::TrayIcon), GetSystemMetrics(SM_CXSMICON));
  return icon.get();
}

}  // namespace pictavo
