#include "app/settings/background_choice.h"

namespace pictavo {

BackgroundChoice ChoiceFromStoredValue(std::string_view value) {
  if (value.empty() || value == "2") return BuiltinBackground::Summer;
  if (value == "1") return BuiltinBackground::Spring;
  if (value == "3") return BuiltinBackground::Autumn;
  if (value == "4") return BuiltinBackground::Winter;
  return BackgroundFile{std::string(value)};
}

std::string StoredValueFor(const BackgroundChoice& choice) {
  if (const auto* file = std::get_if<BackgroundFile>(&choice)) return file->path;
  switch (std::get<BuiltinBackground>(choice)) {
    case BuiltinBackground::Spring:
      return "1";
    case BuiltinBackground::Summer:
      return "2";
    case BuiltinBackground::Autumn:
      return "3";
    case BuiltinBackground::Winter:
      return "4";
  }
  return "2";
}

}  // namespace pictavo
