#pragma once
// What the archive and the disk say of a picture before it is fetched into a folder:
// skipped (saved in that folder, and its file still there with its size), copied from
// another folder of the program that holds it (a set saved after "下载" saved one of its
// pictures, or one sharing a picture with a set saved before), continued from the part
// file a stop or a crash left, or fetched anew. A part file the plan will not use is
// removed on the way.

#include <cstdint>
#include <string>

namespace pictavo {

class DownloadArchive;

struct PicturePlan {
  bool skip = false;
  std::string resumeFrom;  // UTF-8; empty: a new part file
  int64_t resumeSize = -1;
  std::string resumeValidator;  // of the answer resumeFrom's bytes came from; may be empty
  // UTF-8: the same picture saved in another folder, there with the recorded size; empty:
  // none. Used only when CopySavedPicture succeeds; otherwise the plan's fetch stands.
  std::string copyFrom;
  int64_t copySize = -1;
};

// `folder`: the folder the picture is saved into. `maySkip`: whether a saved picture may
// be skipped (or copied) at all. The picture must not be in flight: its part file would be
// that task's.
PicturePlan PlanFromArchive(const DownloadArchive& archive, const std::string& address, const std::wstring& folder,
                            bool maySkip);

// Copies the picture the plan found elsewhere to `path` (its file in this folder) and
// records it there; false when the plan found none or the copy could not be made, and
// nothing is left under `path`: fetch it then. Never writes over a file.
bool CopySavedPicture(DownloadArchive& archive, const std::string& address, const PicturePlan& plan,
                      const std::wstring& path);

}  // namespace pictavo
