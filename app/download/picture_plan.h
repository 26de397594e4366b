#pragma once
// What the archive and the disk say of a picture before it is fetched: skipped (saved,
// and its file still there), continued from the part file a stop or a crash left, or
// fetched anew. A part file the plan will not use is removed on the way.

#include <cstdint>
#include <string>

namespace pictavo {

class DownloadArchive;

struct PicturePlan {
  bool skip = false;
  std::string resumeFrom;  // UTF-8; empty: a new part file
  int64_t resumeSize = -1;
};

// `maySkip`: whether a saved picture may be skipped at all. The picture must not be in
// flight: its part file would be that task's.
PicturePlan PlanFromArchive(const DownloadArchive& archive, const std::string& address, bool maySkip);

}  // namespace pictavo
