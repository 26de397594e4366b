#pragma once
// The pages' way into the download queue: the download button by its caption, the set
// lists' menus and "下载" of one picture. It reads the open set and the page, and keeps
// the buttons' captions true to the queue: "停止下载" on every page whose sets a running
// queue saves, "开始下载" again once it has ended or stopped.
//
// Threads: the UI thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/browse/active_page.h"
#include "app/download/download_queue.h"

namespace pictavo {

class CategoryPage;
class Downloads;

class PageDownloads {
 public:
  PageDownloads(Downloads& downloads, std::shared_ptr<ActivePage> active);

  // "开始下载" queues the open set (at the end of the running queue, or in a new one);
  // "停止下载" stops the whole queue.
  void OnDownloadButton(CategoryPage& page);
  // "下载此套图" and "下载本页全部套图" from a set list's menu; a category's pages with
  // `holdWhilePaused`, so that a paused queue holds the sets they bring.
  void QueueSets(CategoryPage& page, std::vector<QueuedSet> sets, bool holdWhilePaused = false);
  // "下载" from the page's own menu: the selected picture of the open set.
  void OnDownloadOne(CategoryPage& page);
  // A category still being listed keeps the queue's run from ending between its pages.
  void HoldRunOpen();
  void ReleaseRunOpen();
  // The queue has let go of these pages (for DownloadsSetup::pagesReleased).
  static void ReleasePages(const std::vector<PageWindow>& pages);

 private:
  Downloads& downloads_;
  std::shared_ptr<ActivePage> active_;
};

}  // namespace pictavo
