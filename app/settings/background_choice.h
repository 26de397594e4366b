#pragma once
// The background picture choice behind the menu "更换皮肤": the value kept in the
// settings file and the picture it stands for.
// Texts are GBK bytes. Platform-free.
#include <optional>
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

// A file path GBK cannot hold (a folder named in Korean, an emoji) is stored as
// "utf-8:" and its UTF-8 bytes, each byte outside printable ASCII and each "%" written
// as "%" and two upper-case hex digits. The value stays ASCII, so it passes through the
// file's code page untouched, and it can be no real path: a Windows path has a ":"
// only after a drive letter. A path that GBK holds is stored as its GBK text.
inline constexpr std::string_view kEscapedUtf8PathPrefix = "utf-8:";
std::string EscapedUtf8Path(std::string_view utf8);
bool IsEscapedUtf8Path(std::string_view value);
// The UTF-8 path back; nullopt when the value is not in the escaped form or malformed.
std::optional<std::string> UnescapedUtf8Path(std::string_view value);

}  // namespace pictavo
