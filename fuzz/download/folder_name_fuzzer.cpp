// Any bytes as a set title, through the batch rule (non-ASCII bytes, then made valid) and
// the single rule (made valid): the name is one valid Windows folder name or empty, and the
// picture paths made from it stay inside the program folder. Fitted to any room (the first
// two bytes), a name is never empty, stays valid and within the room and Windows' limit,
// and is the start of the valid name, cut between characters.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/download/folder_name.h"
#include "fuzz/require.h"

namespace {

using pictavo::fuzz::Require;

// GBK as code page 936 defines it.
bool IsLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool IsTrail(unsigned char byte) { return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE); }

bool IsDeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

// One name component that Windows takes as it is: whole characters only, no control or
// forbidden character, no trailing dot or space, not "." or "..", no device name.
void RequireValidName(const std::string& name) {
  if (name.empty()) return;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (IsLead(byte)) {
      Require(i + 1 < name.size() && IsTrail(static_cast<unsigned char>(name[i + 1])));
      ++i;
      continue;
    }
    Require(byte >= 0x20 && byte != 0x7F && byte != 0xFF);
    Require(std::strchr("<>:\"/\\|?*", byte) == nullptr);
  }
  Require(name.back() != '.' && name.back() != ' ');
  Require(name.find_first_not_of('.') != std::string::npos);
  Require(!IsDeviceName(name));
}

// The picture's path is the program folder, then at most the folder and the file name
// (joined as the download path joins them, after its conversion to wide text), split at
// "/" and "\" standing on character starts; neither part may climb out.
void RequireInsideProgramFolder(const std::string& folder) {
  const std::string directory = "C:\\\xB3\xCC\xD0\xF2";  // "C:\程序"
  const std::string path = directory + (folder.empty() ? "" : "\\" + folder) + "\\" + pictavo::PictureFileName(7);
  Require(path.compare(0, directory.size() + 1, directory + "\\") == 0);
  int parts = 0;
  std::string part;
  const auto endPart = [&] {
    if (part.empty()) return;
    Require(part != "." && part != "..");
    ++parts;
    part.clear();
  };
  for (std::size_t i = directory.size(); i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (IsLead(byte) && i + 1 < path.size()) {
      part += path.substr(i++, 2);
    } else if (byte == '/' || byte == '\\') {
      endPart();
    } else {
      part += static_cast<char>(byte);
    }
  }
  endPart();
  Require(parts == (folder.empty() ? 1 : 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string title(reinterpret_cast<const char*>(data), size);

  const std::string nonAscii = pictavo::FolderNameOf(title);
  std::size_t at = 0;
  for (char c : nonAscii) {
    const auto byte = static_cast<unsigned char>(c);
    Require(byte < 0x20 || byte > 0x7F);
    at = title.find(c, at);  // the bytes come from the title, in its order
    Require(at != std::string::npos);
    ++at;
  }

  for (const std::string& name : {pictavo::MakeValidFolderName(nonAscii), pictavo::MakeValidFolderName(title)}) {
    RequireValidName(name);
    Require(name.size() <= size + 1);
    Require(pictavo::MakeValidFolderName(name) == name);
    RequireInsideProgramFolder(name);
  }

  if (size >= 2) {
    const long long room = static_cast<long long>(data[0]) * 2 - 100 + data[1] % 4;
    const std::string rest = title.substr(2);
    for (const std::string& name : {pictavo::BatchFolderName(rest), pictavo::MakeValidFolderName(rest)}) {
      const std::string fitted = pictavo::FitFolderName(name, room);
      Require(!fitted.empty());
      RequireValidName(fitted);
      Require(pictavo::MakeValidFolderName(fitted) == fitted);
      RequireInsideProgramFolder(fitted);
      const std::size_t count = pictavo::GbkCharacterCount(fitted);
      Require(count <= pictavo::kLongestFolderName);
      Require(count <= static_cast<std::size_t>(std::max<long long>(room, pictavo::kShortestFittedFolderName)));
      if (fitted == pictavo::kUnnamedSetFolder) continue;
      // A cut name may lose trailing blanks and gain a device name's "_", nothing else.
      std::string start = fitted;
      if (start.size() <= 5 && start.back() == '_' && name.compare(0, start.size(), start) != 0) start.pop_back();
      Require(name.compare(0, start.size(), start) == 0);
      if (start.size() < name.size()) {
        // The cut falls on a character start of the valid name.
        std::size_t at = 0;
        while (at < start.size()) at += IsLead(static_cast<unsigned char>(name[at])) ? 2 : 1;
        Require(at == start.size());
      }
    }
  }
  return 0;
}
