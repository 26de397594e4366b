#include "app/settings/background_choice.h"

#include "base/hex_digit.h"

namespace pictavo {

std::string EscapedUtf8Path(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string value(kEscapedUtf8PathPrefix);
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // Escaping "%" too keeps decoding unambiguous: "50%" becomes "50%25". The unsigned byte keeps
    // the table indexes below within 0 to 15.
    if (byte >= 0x20 && byte < 0x7F && c != '%') {
      value += c;
    } else {
      value += '%';
      value += kHex[byte >> 4];
      value += kHex[byte & 0x0F];
    }
  }
  return value;
}

bool IsEscapedUtf8Path(std::string_view value) {
  return value.substr(0, kEscapedUtf8PathPrefix.size()) == kEscapedUtf8PathPrefix;
}

std::optional<std::string> UnescapedUtf8Path(std::string_view value) {
  if (!IsEscapedUtf8Path(value)) return std::nullopt;
  value.remove_prefix(kEscapedUtf8PathPrefix.size());
  std::string utf8;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      utf8 += value[i];
      continue;
    }
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = HexDigitValue(value[i + 1]);
    const int low = HexDigitValue(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    utf8 += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (utf8.empty()) return std::nullopt;
  return utf8;
}

BackgroundChoice ChoiceFromStoredValue(std::string_view value) {
  if (value.empty() || value == "2") return BuiltinBackground::Summer;
  if (value == "1") return BuiltinBackground::Spring;
  if (value == "3") return BuiltinBackground::Autumn;
  if (value == "4") return BuiltinBackground::Winter;
  // Only exact matches are built-in, so "02" or "1 " becomes a file path.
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
