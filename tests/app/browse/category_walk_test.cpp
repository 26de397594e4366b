/*
 * Runs a CategoryWalk over made-up list pages and checks which pages it asks for, which sets it
 * hands on and why it ends. A Recorder stands on both sides of the walk: Fetch answers its
 * requests, and Sink takes its pages and its end. The first test ends walks by what the pages
 * hold, a failed fetch or the bound; the second ends them with Stop, once between pages and once
 * during a request. The walk reports from its own thread, so the tests wait on the Recorder before
 * they compare.
 */
#include "app/browse/category_walk.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace pictavo {
namespace {

const std::string kStart = "\xC5\xF6\xC5\xF6\xD4\xCB\xC6\xF8";  // 碰碰运气
const std::string kEnd = "<h5>\xB7\xD6\xCF\xED</h5>";           // <h5>分享</h5>
const std::string kOrigin = "http://127.0.0.1:8931";
const std::string kBase = kOrigin + "/qqtouxiang/katong/";

// A list page naming these sets (/s/<id>.html, titled by their ids).
std::string ListPage(const std::vector<std::string>& ids) {
  // With no ids this is still a page with both markers and nothing between them: a fetch that
  // worked and found no set, unlike nullopt, which is a fetch that failed.
  std::string page = kStart;
  for (const std::string& id : ids) {
    page += "<div><h5><a href=\"/s/" + id + ".html\" target=\"_blank\">" + id + "</a></h5></div>";
  }
  return page + kEnd;
}

// What one walk asked for and handed on, as its thread told it.
class Recorder {
 public:
  // The callbacks keep a pointer to this Recorder, so it must outlive the walk; the tests declare
  // it first for that reason.
  CategoryWalkSink Sink() {
    return {[this](int page, std::vector<ListedSet> sets) {
              std::lock_guard lock(mutex_);
              std::string ids;
              for (const ListedSet& set : sets) ids += set.title + " ";
              handedOn_.push_back(std::to_string(page) + ": " + ids);
              changed_.notify_all();
            },
            [this](const CategoryWalkEnd& end) {
              std::lock_guard lock(mutex_);
              end_ = end;
              changed_.notify_all();
            }};
  }
  std::optional<std::string> Fetch(const std::string& address,
                                   const std::function<std::optional<std::string>(int)>& pageOf) {
    {
      // The lock ends before pageOf runs, because pageOf may block, as the gated one below does.
      std::lock_guard lock(mutex_);
      requested_.push_back(address);
    }
    const std::string pageName = address.substr(kBase.size());
    // For "list_3.html", substr(5) leaves "3.html" and stoi stops at the dot, giving 3. The
    // address must begin with kBase.
    const int number = pageName.empty() ? 1 : std::stoi(pageName.substr(5));  // "list_N.html"
    return pageOf(number);
  }
  // `done` runs with mutex_ held, so it may read the fields directly but must not call a method
  // that locks. The result is false if it still does not hold after 30 seconds.
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), done);
  }
  bool WaitForEnd() {
    return WaitFor([&] { return end_.has_value(); });
  }
  size_t HandedOnCount() {
    std::lock_guard lock(mutex_);
    return handedOn_.size();
  }
  // The tests read these without mutex_ once WaitForEnd has succeeded, which relies on the walk
  // reporting nothing after its end.
  std::vector<std::string> handedOn_;
  std::vector<std::string> requested_;
  std::optional<CategoryWalkEnd> end_;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

std::string Address(int number) { return number == 1 ? kBase : kBase + "list_" + std::to_string(number) + ".html"; }

TEST(CategoryWalk, WalksPageAfterPageUntilTheCategoryEndsRepeatsFailsOrReachesTheBound) {
  using Reason = CategoryWalkEnd::Reason;
  using Pages = std::map<int, std::optional<std::string>>;  // a page not named here is empty
  const struct {
    const char* name;
    Pages pages;
    // Only the last case reaches its bound: its page 4 has a set, so nothing but the 3 keeps the
    // walk from going on.
    int mostPages;
    std::vector<std::string> handedOn;
    Reason reason;
    // The page at which the walk ended, handed on or not. An empty, repeated or failed page
    // counts, so this is one more than the pages handed on, except at the bound, where both are 3.
    int lastPage;
  } cases[] = {
      {"ends at a page with no set",
       {{1, ListPage({"a", "b"})}, {2, ListPage({"c"})}, {3, ListPage({"d", "e"})}},
       200,
       {"1: a b ", "2: c ", "3: d e "},
       Reason::kEnded,
       4},
      // A set the page before listed too is not handed on twice; a page of such sets ends it.
      {"ends at a page it has seen",
       {{1, ListPage({"a", "b"})}, {2, ListPage({"b", "c"})}, {3, ListPage({"c", "b"})}, {4, ListPage({"z"})}},
       200,
       {"1: a b ", "2: c "},
       Reason::kEnded,
       3},
      {"stops at a page that fails",
       {{1, ListPage({"a"})}, {2, ListPage({"b"})}, {3, std::nullopt}, {4, ListPage({"z"})}},
       200,
       {"1: a ", "2: b "},
       Reason::kFailed,
       3},
      {"a failed first page hands nothing on", {{1, std::nullopt}}, 200, {}, Reason::kFailed, 1},
      {"an empty first page hands nothing on", {}, 200, {}, Reason::kEnded, 1},
      {"stops at the bound of a category that never ends",
       {{1, ListPage({"a"})}, {2, ListPage({"b"})}, {3, ListPage({"c"})}, {4, ListPage({"d"})}},
       3,
       {"1: a ", "2: b ", "3: c "},
       Reason::kBound,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    CategoryWalkSetup setup;
    setup.fetchText = [&](const std::string& address) {
      return recorder.Fetch(address, [&](int number) -> std::optional<std::string> {
        const auto page = c.pages.find(number);
        // A page named with nullopt passes through as a failed fetch.
        return page == c.pages.end() ? ListPage({}) : page->second;
      });
    };
    setup.origin = kOrigin;
    setup.spacing = std::chrono::milliseconds(0);
    setup.mostPages = c.mostPages;
    CategoryWalk walk(setup);
    ASSERT_TRUE(walk.Start(kBase, recorder.Sink()));
    ASSERT_TRUE(recorder.WaitForEnd());
    EXPECT_TRUE(walk.Shutdown(std::chrono::seconds(30)));
    EXPECT_FALSE(walk.Walking());

    EXPECT_EQ(recorder.handedOn_, c.handedOn);
    EXPECT_EQ(recorder.end_->reason, c.reason);
    EXPECT_EQ(recorder.end_->page, c.lastPage);
    EXPECT_EQ(recorder.end_->pages, static_cast<int>(c.handedOn.size()));
    std::vector<std::string> expected;
    for (int number = 1; number <= c.lastPage; ++number) expected.push_back(Address(number));
    EXPECT_EQ(recorder.requested_, expected);  // each page once, in order, none past the end
  }
}

TEST(CategoryWalk, AStopEndsTheWaitBetweenPagesAndDropsAPageStillOnItsWay) {
  // Stopped while it waits its hour before page 2: page 2 is never asked for.
  {
    Recorder recorder;
    CategoryWalkSetup setup;
    setup.fetchText = [&](const std::string& address) {
      return recorder.Fetch(address, [](int number) { return ListPage({"p" + std::to_string(number)}); });
    };
    setup.spacing = std::chrono::hours(1);
    CategoryWalk walk(setup);
    ASSERT_TRUE(walk.Start(kBase, recorder.Sink()));
    // Page 1 must have arrived before the stop, or the walk could end without having handed it on.
    ASSERT_TRUE(recorder.WaitFor([&] { return !recorder.handedOn_.empty(); }));
    walk.Stop();
    // This gives up after 30 seconds, far short of the hour, so it succeeds only if Stop cuts the
    // wait short.
    ASSERT_TRUE(recorder.WaitForEnd());
    EXPECT_EQ(recorder.end_->reason, CategoryWalkEnd::Reason::kStopped);
    EXPECT_EQ(recorder.requested_, std::vector<std::string>{Address(1)});
    EXPECT_TRUE(walk.Shutdown(std::chrono::seconds(30)));
  }
  // Stopped while page 2 is on its way: it is not handed on, and no second walk starts
  // until that request is back.
  {
    Recorder recorder;
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    // The fetch of page 2 sets `inside` and then blocks until the test sets `open`; both flags are
    // guarded by gateMutex and share one condition variable.
    bool inside = false;
    bool open = false;
    CategoryWalkSetup setup;
    setup.fetchText = [&](const std::string& address) {
      return recorder.Fetch(address, [&](int number) {
        if (number == 2) {
          std::unique_lock lock(gateMutex);
          inside = true;
          gateChanged.notify_all();
          gateChanged.wait(lock, [&] { return open; });
        }
        return ListPage({"p" + std::to_string(number)});
      });
    };
    setup.spacing = std::chrono::milliseconds(0);
    CategoryWalk walk(setup);
    ASSERT_TRUE(walk.Start(kBase, recorder.Sink()));
    Recorder other;
    {
      std::unique_lock lock(gateMutex);
      ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(30), [&] { return inside; }));
    }
    EXPECT_FALSE(walk.Start(kBase, other.Sink()));  // one walk at a time
    // Stop must return while the request is out: the gate opens only further down, so a Stop that
    // waited for the fetch would hang here.
    walk.Stop();
    EXPECT_TRUE(walk.Walking());
    EXPECT_FALSE(walk.Start(kBase, other.Sink()));  // its request is still out
    {
      std::lock_guard lock(gateMutex);
      open = true;
    }
    gateChanged.notify_all();
    ASSERT_TRUE(recorder.WaitForEnd());
    EXPECT_EQ(recorder.end_->reason, CategoryWalkEnd::Reason::kStopped);
    // The end names page 2, which was asked for, although its sets were dropped.
    EXPECT_EQ(recorder.end_->page, 2);
    EXPECT_EQ(recorder.handedOn_, std::vector<std::string>{"1: p1 "});
    EXPECT_TRUE(walk.Shutdown(std::chrono::seconds(30)));
    EXPECT_FALSE(walk.Start(kBase, other.Sink()));  // none after Shutdown
  }
}

}  // namespace
}  // namespace pictavo
