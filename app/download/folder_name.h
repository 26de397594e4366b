#pragma once
// Folder and file names of the saved sets. Titles come from the site, so a name made from
// one must stay a single valid folder inside the program directory, whatever it holds.

#include <cstddef>
#include <string>

namespace pictavo {

// The title's bytes outside 0x20..0x7F, in order: all matches of "[^\x20-\x7f]" over the
// title as 8-bit text, joined. Drops the ASCII part of a title (and with it the trail byte
// of a GBK character whose second byte is ASCII).
std::string FolderNameOf(const std::string& gbkTitle);

// The name made safe as one folder name: characters Windows forbids in names (< > : " /
// backslash | ? *) become "_", control bytes and lead bytes without a valid trail byte are dropped,
// trailing dots and spaces are removed, a name of dots alone becomes empty, and a reserved
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension) gets a "_"
// after its base name. Every other character stays exactly as it is. GBK in and out.
std::string MakeValidFolderName(const std::string& gbkName);

// Whether a name (GBK or UTF-8) names a device: CON, PRN, AUX, NUL, COM1-9 or LPT1-9,
// with any extension and blanks before it ("CON.txt" is the console too).
bool IsReservedDeviceName(const std::string& name);

// The folder a batch saves a set into: the title's non-ASCII bytes (its Chinese words),
// made valid, wherever they give a name, else the whole title made valid (a title of
// ASCII alone), else kUnnamedSetFolder. Never empty, so a set never lands in the program folder.
std::string BatchFolderName(const std::string& gbkTitle);

// "未命名套图" in GBK: the folder of a set whose title gives no name at all.
extern const char kUnnamedSetFolder[];

// Windows takes at most 255 UTF-16 units in one name; a GBK character is one unit.
inline constexpr size_t kLongestFolderName = 255;
// However deep the program folder, a set keeps a name that still tells it apart.
inline constexpr size_t kShortestFittedFolderName = 16;

// `gbkName` made valid and cut at whole characters to at most `characters` of them, the
// bound first raised to kShortestFittedFolderName and capped at kLongestFolderName; the
// cut keeps to the valid-name rules (no trailing dot or space, no device name). Empty
// comes back as kUnnamedSetFolder.
std::string FitFolderName(const std::string& gbkName, long long characters);

// The number of characters (UTF-16 units once converted) of GBK text.
size_t GbkCharacterCount(const std::string& gbk);

// "转载注明出处QQ：4827163950（" + number + "）.jpg", GBK: a saved picture's file name.
std::string PictureFileName(int fileNumber);

}  // namespace pictavo
