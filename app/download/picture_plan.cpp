#include "app/download/picture_plan.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "app/download/archive_paths.h"
#include "app/download/disk_files.h"
#include "app/download/download_archive.h"
#include "base/kernel_handle.h"
#include "base/long_path.h"
#include "base/utf8_wide.h"

namespace pictavo {

PicturePlan PlanFromArchive(const DownloadArchive& archive, const std::string& address, const std::wstring& folder,
                            bool maySkip) {
  PicturePlan plan;
  const std::optional<ArchiveEntry> partial = archive.Partial(address);
  if (maySkip) {
    const std::optional<ArchiveEntry> here = archive.SavedIn(address, folder);
    if (here && FileSize(here->path) == here->size) {
      // Saved and still there: a part file of a later try of the same picture is not needed.
      if (partial && IsPartFileName(partial->path)) RemoveFile(partial->path);
      plan.skip = true;
      return plan;
    }
    for (const ArchiveEntry& elsewhere : archive.Saved(address)) {
      if (here && elsewhere.path == here->path) continue;
      if (elsewhere.size > 0 && FileSize(elsewhere.path) == elsewhere.size) {
        plan.copyFrom = elsewhere.path;
        plan.copySize = elsewhere.size;
        break;
      }
    }
  }
  if (!partial || !IsPartFileName(partial->path)) return plan;
  const std::optional<int64_t> have = FileSize(partial->path);
  if (!have) return plan;
  if (partial->size > 0 && *have > 0 && *have <= partial->size) {
    plan.resumeFrom = partial->path;
    plan.resumeSize = partial->size;
    plan.resumeValidator = partial->validator;
  } else {
    // Written in several ranges, or of a size nobody told: its bytes cannot be trusted.
    RemoveFile(partial->path);
  }
  return plan;
}

bool CopySavedPicture(DownloadArchive& archive, const std::string& address, const PicturePlan& plan,
                      const std::wstring& path) {
  if (plan.copyFrom.empty() || path.empty()) return false;
  const std::wstring from = LongPathForm(Utf8ToWide(plan.copyFrom));
  const std::wstring target = LongPathForm(path);
  const std::wstring part = LongPathForm(path + L".part");
  const std::string utf8Path = WideToUtf8(path);
  const std::string utf8Part = WideToUtf8(path + L".part");
  if (from.empty() || utf8Path.empty() || GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  // The room a fetch keeps, a copy keeps too: else the record's lines about it may not fit.
  if (!RoomForFile(utf8Path, plan.copySize)) return false;
  // This picture's own part, left by a copy or a fetch cut short: the copy takes its place.
  if (SamePath(plan.resumeFrom, utf8Part)) RemoveFile(plan.resumeFrom);
  // Under a part name first, as a fetched picture is: no half copy under the picture's
  // name. On record before it is made, so that a kill at any moment of the copy, even
  // just after the part appears, leaves a part of no told size, which the next plan removes.
  archive.RecordPartial(address, utf8Part, -1, utf8Path);
  if (!KernelHandle(CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr))) {
    return false;  // a part of that name is another's
  }
  if (!CopyFileW(from.c_str(), part.c_str(), FALSE) || FileSize(utf8Part) != plan.copySize) {
    DeleteFileW(part.c_str());
    return false;
  }
  SetFileAttributesW(part.c_str(), FILE_ATTRIBUTE_NORMAL);
  // As a fetched picture goes: the part and the name it is to take on record before the
  // rename, so that a kill just after it leaves a picture the next start finds saved.
  archive.RecordPartial(address, utf8Part, plan.copySize, utf8Path);
  if (!MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(part.c_str());
    return false;
  }
  archive.RecordSaved(address, utf8Path, plan.copySize);
  if (IsPartFileName(plan.resumeFrom)) RemoveFile(plan.resumeFrom);  // a part of this picture, not needed now
  return true;
}

}  // namespace pictavo
