#include "app/main/program_pictures.h"

#include <memory>
#include <type_traits>

#include "app/settings/background_choice.h"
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
  struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
  };
  static const std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter> icon([] {
    // An icon file: a 6-byte header, then 16-byte entries with each image's size and offset.
    const Bytes file = ProgramPicture(ProgramPictureId::TrayIcon);
    const auto byte = [&](size_t at) { return static_cast<unsigned char>(file[at]); };
    const auto dword = [&](size_t at) {
      return static_cast<DWORD>(byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | static_cast<DWORD>(byte(at + 3)) << 24);
    };
    if (file.size() < 6) return static_cast<HICON>(nullptr);
    const int small = GetSystemMetrics(SM_CXSMICON);
    const size_t count = byte(4) | byte(5) << 8;
    size_t chosen = 0;
    for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= file.size(); ++i) {
      if (byte(6 + 16 * i) == small) chosen = i;
    }
    if (6 + 16 * (chosen + 1) > file.size()) return static_cast<HICON>(nullptr);
    const DWORD size = dword(6 + 16 * chosen + 8);
    const DWORD offset = dword(6 + 16 * chosen + 12);
    if (offset > file.size() || size > file.size() - offset) return static_cast<HICON>(nullptr);
    auto* image = reinterpret_cast<BYTE*>(const_cast<char*>(file.data())) + offset;
    return CreateIconFromResourceEx(image, size, TRUE, 0x00030000, small, small, LR_DEFAULTCOLOR);
  }());
  return icon.get();
}

}  // namespace pictavo
