#pragma once
// "下载本分类全部套图": a walk through the page's category (CategoryWalk) brings its list
// pages one after the other, and each page's sets go to the download queue as the page
// arrives, as "下载本页全部套图" sends a listed page's. The page's own list and the
// listing the user browses are never touched. A stopped queue ("停止下载", "退出") stops
// the walk; the sets queued by then stay queued.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/browse/category_walk.h"

namespace pictavo {

class CategoryPage;
class PageDownloads;

class CategoryDownload {
 public:
  // setStatus shows a GBK text (safe from any thread).
  CategoryDownload(CategoryWalkSetup walk, PageDownloads& downloads, std::function<void(const std::string&)> setStatus);
  ~CategoryDownload();
  CategoryDownload(const CategoryDownload&) = delete;
  CategoryDownload& operator=(const CategoryDownload&) = delete;

  // The menu's "下载本分类全部套图" on `page` (UI thread). One category at a time: while a
  // walk is under way another is refused, and the user is told.
  void Start(CategoryPage& page);
  // The queue was stopped (UI thread): the walk asks for no further page, and a page on
  // its way is not queued.
  void Stop();
  // The program is leaving: stops and waits at most `wait` for the walk's thread.
  bool Shutdown(std::chrono::milliseconds wait);
  bool Walking() const { return walk_.Walking(); }

 private:
  CategoryWalk walk_;
  PageDownloads& downloads_;
  std::function<void(const std::string&)> setStatus_;
  // The walk whose pages are queued, 0: none. The walk's results reach the UI thread as
  // tasks, which look here first: a stopped walk's late pages queue nothing. UI thread only.
  std::shared_ptr<std::uint64_t> current_ = std::make_shared<std::uint64_t>(0);
  std::uint64_t lastWalk_ = 0;
  // While a walk lists pages the queue's run stays open, so the category ends as one
  // queue; let go when the walk ends or stops, and before this object goes.
  struct RunHold {
    explicit RunHold(PageDownloads& downloads);
    ~RunHold();
    PageDownloads& downloads;
  };
  std::shared_ptr<std::unique_ptr<RunHold>> hold_ = std::make_shared<std::unique_ptr<RunHold>>();
};

}  // namespace pictavo
