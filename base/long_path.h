#pragma once
// Paths past MAX_PATH. A deep program folder plus a set's folder plus a picture's name
// can pass the 260 characters that Windows allows a plain path; the "\\?\" form lifts
// that limit to 32767. The form turns off Windows' own clean-up of the path, so it is
// made only from whole absolute paths, with "/" turned into "\".

#include <string>
#include <string_view>

namespace pictavo {

// "C:\a/b" gives "\\?\C:\a\b", "\\server\share\a" gives "\\?\UNC\server\share\a". A path
// already in that form, or one that is not absolute, comes back unchanged.
std::wstring LongPathForm(std::wstring_view path);

}  // namespace pictavo
