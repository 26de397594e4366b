#pragma once
// Folder and file names of the saved sets. Titles come from the site, so a name made from
// one must stay a single valid folder inside the program directory, whatever it holds.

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

// "转载注明出处QQ：4827163950（" + number + "）.jpg", GBK: a saved picture's file name.
std::string PictureFileName(int fileNumber);

}  // namespace pictavo
