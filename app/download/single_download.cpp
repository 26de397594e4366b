// "下载" from a page's menu: one picture of the open set, refused while a queue runs.

#include "app/download/downloads.h"

#include "app/download/download_archive.h"
#include "app/download/set_folder.h"

namespace pictavo {

void Downloads::SaveOnePicture(const OpenSet& set, size_t index) {
  if (BatchRunning() || index >= set.pictures.size()) return;  // the queue owns the task record and the count
  bool busy = false;
  {
    std::lock_guard lock(mutex_);
    busy = slots_.front().key != 0;
  }
  if (busy) {
    SetStatus(L"提示：正在下载，请稍后再试！");
    return;
  }
  // "下载" names the folder after the whole title, not after its non-ASCII bytes as a set does; a set saved later
  // into its own folder copies the picture from here (see PlanFromArchive).
  const std::optional<std::wstring> folder = MakeSetFolder(setup_.programDirectory, set.title);
  if (!folder) {
    SetStatus(L"提示：无法创建文件夹，下载失败！");
    return;
  }
  finishedCount_ = 0;
  if (setup_.archive && !setup_.archive->Prepare()) TellIfArchiveLost();
  const std::string& address = set.pictures[index];
  int number = 0;
  {
    std::lock_guard lock(mutex_);
    number = NumberPictureLocked(parallel_ == 1, static_cast<int>(index) + 1);
  }
  // On the window's thread, which never waits for the record's reading: until it is read,
  // the picture is fetched whole rather than continued from a part.
  const PicturePlan plan =
      setup_.archive && setup_.archive->Loaded() ? PlanPicture(address, *folder, false) : PicturePlan{};
  if (!AddPictureTask(0, address, *folder, number, plan, nullptr, 0, 0)) {
    SetStatus(L"提示：下载失败");
  }
}

}  // namespace pictavo
