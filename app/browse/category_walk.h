#pragma once
// Walks a whole category: its list pages one after the other, page 1, 2, 3 …, each
// parsed as the list pages are, and hands on each page's sets as the page arrives. It
// has nothing to do with what the user browses (the page's set list, ActivePage): it
// runs on a worker of its own, one list request at a time and no faster than `spacing`.
// It stops at the first page that lists no set it has not handed on already (the end of
// the category, or a site that shows its last page again), at a page it cannot fetch,
// at `mostPages`, or when stopped.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/list_page_parser.h"
#include "app/workers/workers.h"

namespace pictavo {

// A category whose pages never end (a site that answers every number with new sets) is
// walked this far and no further.
inline constexpr int kMostCategoryPages = 200;
// The site sees at most one list page a second from a walk.
inline constexpr std::chrono::milliseconds kCategoryPageSpacing{1000};

struct CategoryWalkSetup {
  // Fetches a list page as GBK text; nothing when the fetch failed. Called on the walk's thread.
  std::function<std::optional<std::string>(const std::string& address)> fetchText;
  std::string origin;  // put in front of the site-relative set links
  // From the start of one page request to the start of the next, at least.
  std::chrono::milliseconds spacing = kCategoryPageSpacing;
  int mostPages = kMostCategoryPages;
  ThreadStarter startThread;  // empty: std::thread
};

struct CategoryWalkEnd {
  enum class Reason {
    kEnded,    // a page listed no set, or only sets handed on already
    kFailed,   // a page could not be fetched
    kBound,    // mostPages were walked
    kStopped,  // Stop or Shutdown
  };
  Reason reason = Reason::kEnded;
  int page = 0;   // the last page asked for (for kBound the bound itself); 0: none
  int pages = 0;  // pages whose sets were handed on
  int sets = 0;   // sets handed on
};

struct CategoryWalkSink {
  // One page's sets that the walk has not handed on before, in page order; never empty.
  // On the walk's thread, before the next page is asked for.
  std::function<void(int page, std::vector<ListedSet> sets)> page;
  // Once per walk, last, on the walk's thread.
  std::function<void(const CategoryWalkEnd& end)> ended;
};

class CategoryWalk {
 public:
  explicit CategoryWalk(CategoryWalkSetup setup);
  ~CategoryWalk();  // stops a walk; does not wait for it
  CategoryWalk(const CategoryWalk&) = delete;
  CategoryWalk& operator=(const CategoryWalk&) = delete;

  // Walks the category whose list page 1 is `baseAddress`. False when a walk is still
  // under way (a stopped one included, until its request in flight is back), after
  // Shutdown, or when no thread could be started.
  bool Start(const std::string& baseAddress, CategoryWalkSink sink);
  // The walk under way asks for no further page and hands nothing more on; a wait
  // between pages ends at once. Its `ended` still comes, with kStopped.
  void Stop();
  // Stops and waits at most `wait` for the walk's thread; no walk starts afterwards.
  // True when none is left running.
  bool Shutdown(std::chrono::milliseconds wait);
  bool Walking() const;

 private:
  struct Run;
  static void Walk(const CategoryWalkSetup& setup, Run& run, const std::string& baseAddress,
                   const CategoryWalkSink& sink);

  std::shared_ptr<const CategoryWalkSetup> setup_;
  std::shared_ptr<Run> run_;  // the latest walk; null before the first
  Workers workers_;
};

}  // namespace pictavo
