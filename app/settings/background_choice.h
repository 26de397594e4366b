#pragma once
// The background picture choice behind the menu "更换皮肤": the value kept in the
// settings file and the picture it stands for.
// Texts are GBK bytes. Platform-free.
#include <string>
#include <string_view>
#include <variant>

namespace pictavo {

enum class BuiltinBackground { Spring, Summer, Autumn, Winter };

// A picture file the user chose, by its full path.
struct BackgroundFile {
  std::string path;
  bool operator==(const BackgroundFile&) const = default;
};

using BackgroundChoice = std::variant<BuiltinBackground, BackgroundFile>;

// What the start restores from the stored value. The value is compared byte for byte:
// "" (nothing stored) and "2" give Summer, "1", "3", "4" the other built-in pictures,
// and any other text is taken as a file path.
BackgroundChoice ChoiceFromStoredValue(std::string_view value);

// The value written for a choice: "1" to "4", or the file's path.
std::string StoredValueFor(const BackgroundChoice& choice);

}  // namespace pictavo
