#include "app/download/folder_name.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace pictavo {
namespace {

bool IsLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool IsTrail(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE); }

bool IsForbiddenInName(unsigned char byte) { return std::strchr("<>:\"/\\|?*", byte) != nullptr && byte != 0; }

std::string AsciiUpper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string FolderNameOf(const std::string& gbkTitle) {
  static const boost::regex kOutsidePrintableAscii("[^\\x20-\\x7f]");
  std::string name;
  for (boost::sregex_iterator it(gbkTitle.begin(), gbkTitle.end(), kOutsidePrintableAscii), end; it != end; ++it) {
    name += it->str();
  }
  return name;
}

std::string MakeValidFolderName(const std::string& gbkName) {
  std::string name;
  name.reserve(gbkName.size());
  for (size_t i = 0; i < gbkName.size(); ++i) {
    const auto byte = static_cast<unsigned char>(gbkName[i]);
    if (IsLead(byte)) {
      if (i + 1 < gbkName.size() && IsTrail(static_cast<unsigned char>(gbkName[i + 1]))) {
        name += gbkName.substr(i, 2);  // a whole double-byte character, kept as it is
        ++i;
      }
      continue;  // a lead byte without its trail byte cannot be named
    }
    if (byte < 0x20 || byte == 0x7F || byte == 0xFF) continue;
    name += IsForbiddenInName(byte) ? '_' : static_cast<char>(byte);
  }
  // Trailing dots and spaces vanish from names on Windows; a name of dots alone would
  // point at the folder itself or its parent.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (IsReservedDeviceName(name)) name.insert(name.find('.') == std::string::npos ? name.size() : name.find('.'), "_");
  return name;
}

bool IsReservedDeviceName(const std::string& name) {
  // The part before the first dot decides: "CON.txt" is the console too.
  std::string base = AsciiUpper(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static const std::array<const char*, 4> kFixed = {"CON", "PRN", "AUX", "NUL"};
  for (const char* reserved : kFixed) {
    if (base == reserved) return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
         base[3] <= '9';
}

const char kUnnamedSetFolder[] = "\xCE\xB4\xC3\xFC\xC3\xFB\xCC\xD7\xCD\xBC";

std::string BatchFolderName(const std::string& gbkTitle) {
  std::string name = MakeValidFolderName(FolderNameOf(gbkTitle));
  if (name.empty()) name = MakeValidFolderName(gbkTitle);
  return name.empty() ? kUnnamedSetFolder : name;
}

std::string FitFolderName(const std::string& gbkName, long long characters) {
  const size_t limit = static_cast<size_t>(std::clamp<long long>(
      characters, static_cast<long long>(kShortestFittedFolderName), static_cast<long long>(kLongestFolderName)));
  std::string name = MakeValidFolderName(gbkName);
  // A valid name holds whole characters only, so stepping by lead bytes finds their starts.
  // The cut may leave trailing blanks or a bare device name: made valid again, the name only
  // shrinks, or grows by the device name's "_" to a few characters, well within the bound.
  while (GbkCharacterCount(name) > limit) {
    size_t end = 0;
    for (size_t kept = 0; kept < limit; ++kept) end += IsLead(static_cast<unsigned char>(name[end])) ? 2 : 1;
    name = MakeValidFolderName(name.substr(0, end));
  }
  return name.empty() ? kUnnamedSetFolder : name;
}

size_t GbkCharacterCount(const std::string& gbk) {
  size_t count = 0;
  for (size_t i = 0; i < gbk.size(); ++i, ++count) {
    if (IsLead(static_cast<unsigned char>(gbk[i])) && i + 1 < gbk.size()) ++i;
  }
  return count;
}

std::string PictureFileName(int fileNumber) {
  // "转载注明出处QQ：4827163950（" and "）.jpg" in GBK.
  static const std::string kPrefix =
      "\xD7\xAA\xD4\xD8\xD7\xA2\xC3\xF7\xB3\xF6\xB4\xA6QQ\xA3\xBA"
      "4827163950\xA3\xA8";
  static const std::string kSuffix = "\xA3\xA9.jpg";
  return kPrefix + std::to_string(fileNumber) + kSuffix;
}

}  // namespace pictavo
