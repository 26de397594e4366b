#include "app/browse/category_walk.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <utility>

#include "app/browse/active_page.h"

namespace pictavo {

// One walk's marks, shared by its owner and its thread.
struct CategoryWalk::Run {
  std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;  // written by the owner
  bool done = false;  // written by the walk's thread when it has told its end

  bool Stopped() {
    std::lock_guard lock(mutex);
    return stop;
  }
};

CategoryWalk::CategoryWalk(CategoryWalkSetup setup)
    : setup_(std::make_shared<const CategoryWalkSetup>(std::move(setup))), workers_(setup_->startThread) {}

CategoryWalk::~CategoryWalk() { Stop(); }

bool CategoryWalk::Walking() const {
  if (!run_) return false;
  std::lock_guard lock(run_->mutex);
  return !run_->done;
}

bool CategoryWalk::Start(const std::string& baseAddress, CategoryWalkSink sink) {
  // One list request at a time, a stopped walk's last one included.
  if (Walking()) return false;
  auto run = std::make_shared<Run>();
  run_ = run;  // before the thread starts, so that a Stop from now on reaches it
  const bool started =
      workers_.Start([setup = setup_, run, baseAddress, sink = std::move(sink)](std::shared_ptr<const StopMark>) {
        // The walk is over for its owner once its end is told, whatever the sink threw.
        struct Done {
          Run& run;
          ~Done() {
            std::lock_guard lock(run.mutex);
            run.done = true;
          }
        } done{*run};
        Walk(*setup, *run, baseAddress, sink);
      });
  if (!started) {
    std::lock_guard lock(run->mutex);
    run->done = true;
  }
  return started;
}

void CategoryWalk::Stop() {
  if (!run_) return;
  {
    std::lock_guard lock(run_->mutex);
    run_->stop = true;
  }
  run_->changed.notify_all();
}

bool CategoryWalk::Shutdown(std::chrono::milliseconds wait) {
  Stop();
  return workers_.Stop(wait);
}

void CategoryWalk::Walk(const CategoryWalkSetup& setup, Run& run, const std::string& baseAddress,
                        const CategoryWalkSink& sink) {
  CategoryWalkEnd end;
  std::set<std::string> handedOn;  // set page addresses
  auto nextRequest = std::chrono::steady_clock::now();
  for (int number = 1;; ++number) {
    if (number > setup.mostPages) {
      end.reason = CategoryWalkEnd::Reason::kBound;
      break;
    }
    {
      std::unique_lock lock(run.mutex);
      run.changed.wait_until(lock, nextRequest, [&] { return run.stop; });
      if (run.stop) {
        end.reason = CategoryWalkEnd::Reason::kStopped;
        break;
      }
    }
    nextRequest = std::chrono::steady_clock::now() + setup.spacing;
    end.page = number;
    std::optional<std::vector<ListedSet>> rows;
    try {
      std::optional<std::string> page =
          setup.fetchText ? setup.fetchText(ListPageAddress(baseAddress, number)) : std::nullopt;
      if (page) rows = ParseListPage(*page, setup.origin);
    } catch (const std::exception&) {
      rows.reset();  // out of memory on a hostile page: a failed fetch like any other
    }
    if (run.Stopped()) {
      end.reason = CategoryWalkEnd::Reason::kStopped;
      break;
    }
    if (!rows) {
      end.reason = CategoryWalkEnd::Reason::kFailed;
      break;
    }
    std::vector<ListedSet> fresh;
    for (ListedSet& set : *rows) {
      if (handedOn.insert(set.address).second) fresh.push_back(std::move(set));
    }
    if (fresh.empty()) {
      end.reason = CategoryWalkEnd::Reason::kEnded;
      break;
    }
    ++end.pages;
    end.sets += static_cast<int>(fresh.size());
    if (sink.page) sink.page(number, std::move(fresh));
  }
  if (end.reason == CategoryWalkEnd::Reason::kBound) end.page = setup.mostPages;
  if (sink.ended) sink.ended(end);
}

}  // namespace pictavo
