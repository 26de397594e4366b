#pragma once
// What the category pages do when the user browses: "获取", "下一页" and "上一页" list
// the sets of a category page by page, a focused row opens its set, a selected address
// is previewed. Page loads run on worker threads; every change to a list, a button or
// the status line is made on the UI thread, and a result that a newer click has made
// stale is dropped rather than mixed in.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "app/browse/active_page.h"
#include "web/text/bytes.h"

namespace pictavo {

class CategoryPage;

struct BrowserServices {
  // Fetches a page as GBK text / a picture as bytes; empty on failure. Called on workers.
  std::function<std::string(const std::string& address)> fetchText;
  std::function<Bytes(const std::string& address)> fetchBytes;
  // Shows a GBK status text (safe from any thread).
  std::function<void(const std::string& text)> setStatus;
  // The site's origin, put in front of the site-relative set links.
  std::string origin;
};

class CategoryBrowser {
 public:
  CategoryBrowser(BrowserServices services, std::shared_ptr<ActivePage> activePage);

  void OnFetch(CategoryPage& page);
  void OnNextPage(CategoryPage& page);
  void OnPreviousPage(CategoryPage& page);
  void OnSetRowFocused(CategoryPage& page);
  void OnPictureSelected(CategoryPage& page);

 private:
  void StartListWorker(std::uint64_t generation, std::string address, HWND setList);
  void ShowPageNumber(int pageNumber);

  // Shared with the workers, which may outlive a click by seconds.
  std::shared_ptr<const BrowserServices> services_;
  std::shared_ptr<ActivePage> activePage_;
  std::shared_ptr<std::uint64_t> previewGeneration_;  // UI thread only
};

}  // namespace pictavo
