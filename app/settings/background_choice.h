#pragma once
// The background picture choice behind the menu "更换皮肤": the value kept in the
// settings file, the picture it stands for, and the menu items that set it.
// Texts are GBK bytes. Platform-free.
#include <array>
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
// only after a drive letter. Paths that fit GBK are stored as before.
inline constexpr std::string_view kEscapedUtf8PathPrefix = "utf-8:";
std::string EscapedUtf8Path(std::string_view utf8);
bool IsEscapedUtf8Path(std::string_view value);
// The UTF-8 path back; nullopt when the value is not in the escaped form or malformed.
std::optional<std::string> UnescapedUtf8Path(std::string_view value);

struct BuiltinBackgroundMenuItem {
  BuiltinBackground picture;
  std::string_view text;  // GBK
};

// The built-in items of "更换皮肤", in menu order: "春意盎然", "夏日清凉", "秋高气爽",
// "冬天快乐". The fifth item, "自定义…", lets the user pick a file.
inline constexpr std::array<BuiltinBackgroundMenuItem, 4> kBuiltinBackgroundMenuItems = {{
    {BuiltinBackground::Spring, "\xB4\xBA\xD2\xE2\xB0\xBB\xC8\xBB"},
    {BuiltinBackground::Summer, "\xCF\xC4\xC8\xD5\xC7\xE5\xC1\xB9"},
    {BuiltinBackground::Autumn, "\xC7\xEF\xB8\xDF\xC6\xF8\xCB\xAC"},
    {BuiltinBackground::Winter, "\xB6\xAC\xCC\xEC\xBF\xEC\xC0\xD6"},
}};
inline constexpr std::string_view kBackgroundMenuText = "\xB8\xFC\xBB\xBB\xC6\xA4\xB7\xF4";  // "更换皮肤"
inline constexpr std::string_view kCustomBackgroundMenuText = "\xD7\xD4\xB6\xA8\xD2\xE5\xA1\xAD";  // "自定义…"

// Filter of the open-file dialog for "自定义…", as description|pattern pairs:
// "jpg图片(.jpg)|*.jpg|bmp文件(.bmp)|*.bmp".
inline constexpr std::string_view kBackgroundFileFilter =
    "jpg\xCD\xBC\xC6\xAC(.jpg)|*.jpg|bmp\xCE\xC4\xBC\xFE(.bmp)|*.bmp";

}  // namespace pictavo
