/*
 * Queues a whole category by walking its list pages and handing each page's sets to the download
 * queue. Start numbers the walk, holds the queue's run open and gives the walk two callbacks,
 * which only post tasks to the UI thread. Each task compares its walk's number with the current
 * one before it acts, so clearing that number is enough to silence late results. The callbacks
 * hold the number and the run hold through shared pointers, not through this object.
 */
#include "app/download/category_download.h"

#include <utility>
#include <vector>

#include "app/browse/category_browser.h"
#include "app/download/page_downloads.h"
#include "app/pages/category_page.h"
#include "base/gbk_wide.h"
#include "base/ui_task.h"

namespace pictavo {
namespace {

std::wstring Number(int value) { return std::to_wstring(value); }

// What the status line says when a walk has run its course. A site that answers a page
// past its last with an error ends the walk as a failed page does.
std::wstring EndText(const CategoryWalkEnd& end) {
  using Reason = CategoryWalkEnd::Reason;
  // With 3 pages and 60 sets this reads "3页共60套". A stopped walk gets an empty text, which the
  // caller does not show.
  const std::wstring queued = Number(end.pages) + L"页共" + Number(end.sets) + L"套";
  switch (end.reason) {
    case Reason::kEnded:
      if (end.pages == 0) return L"提示：本分类没有套图";
      return L"提示：本分类" + queued + L"已全部加入下载队列";
    case Reason::kFailed:
      if (end.pages == 0) return L"提示：获取失败！";
      return L"提示：第" + Number(end.page) + L"页获取失败，已加入本分类前" + queued;
    case Reason::kBound:
      return L"提示：已加入本分类前" + queued + L"，最多加入" + Number(end.page) + L"页";
    case Reason::kStopped:
      break;
  }
  return {};
}

}  // namespace

CategoryDownload::CategoryDownload(CategoryWalkSetup walk, PageDownloads& downloads,
                                   std::function<void(const std::string&)> setStatus)
    : walk_(std::move(walk)), downloads_(downloads), setStatus_(std::move(setStatus)) {}

// The hold lasts as long as the object, so resetting the pointer to it is what releases the run,
// once for each hold taken.
CategoryDownload::RunHold::RunHold(PageDownloads& downloads) : downloads(downloads) { downloads.HoldRunOpen(); }

CategoryDownload::RunHold::~RunHold() { downloads.ReleaseRunOpen(); }

// Late tasks may still share hold_, so the run is released here rather than when the last of them
// goes.
CategoryDownload::~CategoryDownload() { Stop(); }

void CategoryDownload::Start(CategoryPage& page) {
  if (walk_.Walking()) {
    setStatus_(WideToGbk(L"提示：正在逐页加入一个分类的套图，请稍候再试"));
    return;
  }
  // Numbers start at 1, as 0 means no walk, and are not reused: a late task of walk 1 finds 2 here
  // once another has begun and does nothing.
  const std::uint64_t walk = ++lastWalk_;
  CategoryWalkSink sink;
  // Carries the window rather than the page, which may be gone when the task runs. `downloads` is
  // a plain pointer, used only while the number still matches, so the queue must outlive this
  // object.
  sink.page = [current = current_, walk, downloads = &downloads_, shown = page.Window()](int,
                                                                                         std::vector<ListedSet> sets) {
    PostUiTask([current, walk, downloads, shown, sets = std::move(sets)] {
      if (*current != walk) return;  // stopped, or the program is leaving
      CategoryPage* page = CategoryPage::FromWindow(shown);
      if (!page) return;
      std::vector<QueuedSet> queued;
      queued.reserve(sets.size());
      for (const ListedSet& set : sets) queued.push_back(QueuedSet{set.title, set.address, std::nullopt, std::nullopt});
      downloads->QueueSets(*page, std::move(queued), true);
    });
  };
  sink.ended = [current = current_, hold = hold_, walk, setStatus = setStatus_](const CategoryWalkEnd& end) {
    // After the page tasks, which were posted first.
    PostUiTask([current, hold, walk, setStatus, end] {
      if (*current != walk) return;
      *current = 0;
      hold->reset();  // the queue may end once it has saved what the walk brought
      const std::wstring text = EndText(end);
      if (!text.empty()) setStatus(WideToGbk(text));
    });
  };
  *current_ = walk;
  *hold_ = std::make_unique<RunHold>(downloads_);
  // The number and the hold are set beforehand and taken back on failure; otherwise the run would
  // stay open with nothing to release it.
  if (!walk_.Start(page.BaseAddress(), std::move(sink))) {
    *current_ = 0;
    hold_->reset();
    setStatus_(CannotStartMessage());
    return;
  }
  setStatus_(WideToGbk(L"提示：正在逐页加入本分类的套图"));
}

void CategoryDownload::Stop() {
  *current_ = 0;
  // Harmless when nothing is held, so Stop may come twice or with no walk under way.
  hold_->reset();
  walk_.Stop();
}

bool CategoryDownload::Shutdown(std::chrono::milliseconds wait) {
  *current_ = 0;
  // Released here because the walk's ended task, finding the number cleared, returns before its
  // own reset.
  hold_->reset();
  return walk_.Shutdown(wait);
}

}  // namespace pictavo
