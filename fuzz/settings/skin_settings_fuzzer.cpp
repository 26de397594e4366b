// Any bytes as the value the settings file "skin.ini" holds (the file itself is read by
// the system's INI functions): the choice made from it is stored back as the same bytes,
// except that nothing stored means the summer picture, which is stored as "2".
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "app/settings/background_choice.h"
#include "fuzz/require.h"

using pictavo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pictavo;
  const std::string value(reinterpret_cast<const char*>(data), size);
  const BackgroundChoice choice = ChoiceFromStoredValue(value);
  const std::string stored = StoredValueFor(choice);
  Require(stored == (value.empty() ? "2" : value));
  Require(ChoiceFromStoredValue(stored) == choice);
  const bool builtin = value.empty() || (value.size() == 1 && value[0] >= '1' && value[0] <= '4');
  Require(std::holds_alternative<BuiltinBackground>(choice) == builtin);
  if (!builtin) Require(std::get<BackgroundFile>(choice).path == value);
  return 0;
}
