#include "app/download/page_downloads.h"

#include "app/download/downloads.h"
#include "app/download/folder_name.h"
#include "app/download/set_folder.h"
#include "app/pages/category_page.h"

namespace pictavo {

PageDownloads::PageDownloads(Downloads& downloads, std::shared_ptr<ActivePage> active)
    : downloads_(downloads), active_(std::move(active)) {}

void PageDownloads::OnDownloadButton(CategoryPage& page) {
  using Caption = CategoryPage::DownloadCaption;
  if (page.DownloadButtonCaption() == Caption::kStop) {
    page.SetDownloadButtonCaption(Caption::kStart);
    downloads_.StopBatch();
    return;
  }
  // Only the set whose page has arrived: its title, folder and pictures belong together.
  const std::optional<OpenSet> set = active_->CurrentSet();
  if (!set) {
    downloads_.SetStatus(L"提示：请先选择一个套图！");
    return;
  }
  if (set->state == OpenSet::State::kLoading) {
    downloads_.SetStatus(L"提示：套图还在获取中，请稍候再下载！");
    return;
  }
  if (set->state == OpenSet::State::kFailed) {
    downloads_.SetStatus(L"提示：套图获取失败，请重新选择！");
    return;
  }
  QueuedSet queued;
  queued.title = set->title;
  queued.address = set->address;
  queued.pictures = set->pictures;
  queued.runningNumbers = true;
  // A set that starts a queue has its folder made at once; one added to a running queue
  // when its turn comes. An empty set makes no folder; it ends at once as any set does.
  if (!downloads_.QueueTakesSets() && !set->pictures.empty()) {
    std::optional<std::wstring> folder = MakeSetFolder(downloads_.ProgramDirectory(), BatchFolderName(set->title));
    if (!folder) {
      downloads_.SetStatus(L"提示：无法创建文件夹，下载失败！");
      return;
    }
    queued.folder = std::move(*folder);
  }
  QueueSets(page, {std::move(queued)});
}

void PageDownloads::QueueSets(CategoryPage& page, std::vector<QueuedSet> sets, bool holdWhilePaused) {
  if (sets.empty()) return;
  const Downloads::Added added = downloads_.AddToQueue(page.Window(), std::move(sets), holdWhilePaused);
  if (added == Downloads::Added::kAlreadyQueued || added == Downloads::Added::kHeld) return;
  if (added == Downloads::Added::kNoQueue && !downloads_.StartQueue(page.Window())) return;  // it said why
  page.SetDownloadButtonCaption(CategoryPage::DownloadCaption::kStop);
}

void PageDownloads::OnDownloadOne(CategoryPage& page) {
  if (downloads_.BatchRunning()) return;  // the queue owns the task record and the count until it ends
  const std::optional<int> index = page.SelectedPictureIndex();
  if (!index) return;  // no picture selected
  // The list shows the open set's pictures only once its page has arrived.
  const std::optional<OpenSet> set = active_->CurrentSet();
  if (!set || set->state != OpenSet::State::kArrived || set->pageWindow != page.Window() || *index < 0 ||
      static_cast<size_t>(*index) >= set->pictures.size()) {
    return;
  }
  downloads_.SaveOnePicture(*set, static_cast<size_t>(*index));
}

void PageDownloads::HoldRunOpen() { downloads_.HoldRunOpen(); }

void PageDownloads::ReleaseRunOpen() { downloads_.ReleaseRunOpen(); }

void PageDownloads::ReleasePages(const std::vector<PageWindow>& pages) {
  for (PageWindow shown : pages) {
    if (CategoryPage* page = CategoryPage::FromWindow(shown)) {
      page->SetDownloadButtonCaption(CategoryPage::DownloadCaption::kStart);
    }
  }
}

}  // namespace pictavo
