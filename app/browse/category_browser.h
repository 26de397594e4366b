#pragma once
// What the category pages do when the user browses: "获取", "下一页" and "上一页" list
// the sets of a category page by page, a focused row opens its set, a selected address
// is previewed. Page loads run on worker threads; every change to a list, a button or
// the status line is made on the UI thread, and a result that a newer click has made
// stale is dropped rather than mixed in.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/browse/active_page.h"
#include "app/workers/workers.h"
#include "base/bytes.h"

namespace pictavo {

class CategoryPage;

struct BrowserServices {
  // Fetches a page as GBK text / a picture as bytes; nothing when the fetch failed (no
  // answer, an error status, redirects without end). Called on workers.
  std::function<std::optional<std::string>(const std::string& address)> fetchText;
  std::function<std::optional<Bytes>(const std::string& address)> fetchBytes;
  // Shows a GBK status text (safe from any thread).
  std::function<void(const std::string& text)> setStatus;
  // The site's origin, put in front of the site-relative set links.
  std::string origin;
  // Starts the workers' threads; empty: std::thread.
  ThreadStarter startThread;
};

// Shown when a fetch fails, in place of the page's usual message.
std::string FetchFailedMessage();
// Shown when no thread could be started for a fetch.
std::string CannotStartMessage();

class CategoryBrowser {
 public:
  CategoryBrowser(BrowserServices services, std::shared_ptr<ActivePage> activePage);

  void OnFetch(CategoryPage& page);
  void OnNextPage(CategoryPage& page);
  void OnPreviousPage(CategoryPage& page);
  void OnSetRowFocused(CategoryPage& page);
  void OnPictureSelected(CategoryPage& page);

  // The program is leaving: raises the workers' stop mark, so that no result is shown any
  // more, and waits at most `wait` for them. True when none is left running.
  bool Stop(std::chrono::milliseconds wait);
  int RunningWorkers() const { return workers_.Running(); }

 private:
  // Lists the page at address into the set list of the page `listed`.
  bool StartListWorker(std::uint64_t generation, std::string address, PageWindow listed);
  void ShowPageNumber(int pageNumber);
  // Empties the picture list and the preview of a page that showed the open set.
  void ClearOpenSet(PageWindow shown);
  void SetStatus(const std::string& text) const;

  // Shared with the workers, which may outlive a click by seconds.
  std::shared_ptr<const BrowserServices> services_;
  std::shared_ptr<ActivePage> activePage_;
  // The latest preview asked for, per page: one page's preview does not make another
  // page's stale. UI thread only.
  std::shared_ptr<std::map<PageWindow, std::uint64_t>> previewGenerations_;
  Workers workers_;
};

}  // namespace pictavo
