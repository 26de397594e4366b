#include "app/download/picture_plan.h"

#include <optional>

#include "app/download/disk_files.h"
#include "app/download/download_archive.h"

namespace pictavo {

PicturePlan PlanFromArchive(const DownloadArchive& archive, const std::string& address, bool maySkip) {
  PicturePlan plan;
  const std::optional<ArchiveEntry> saved = archive.Saved(address);
  const std::optional<ArchiveEntry> partial = archive.Partial(address);
  if (maySkip && saved && FileSize(saved->path) == saved->size) {
    // Saved and still there: a part file of a later try of the same picture is not needed.
    if (partial && IsPartFileName(partial->path)) RemoveFile(partial->path);
    plan.skip = true;
    return plan;
  }
  if (!partial || !IsPartFileName(partial->path)) return plan;
  const std::optional<int64_t> have = FileSize(partial->path);
  if (!have) return plan;
  if (partial->size > 0 && *have > 0 && *have <= partial->size) {
    plan.resumeFrom = partial->path;
    plan.resumeSize = partial->size;
  } else {
    // Written in several ranges, or of a size nobody told: its bytes cannot be trusted.
    RemoveFile(partial->path);
  }
  return plan;
}

}  // namespace pictavo
