#pragma once
// The one context naming the category page on which "获取" was last pressed: its
// window, the category's base address and the list page last requested. Read and
// written by the UI thread and by workers, so every access goes through a lock and a
// copy.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The window handle type exactly as windows.h declares it (STRICT, mingw-w64's default):
// Windows code passes an HWND as it is, while the core holds it without windows.h.
struct HWND__;

namespace pictavo {

// A page's window. The page is found again through it on the UI thread
// (CategoryPage::FromWindow), which tells a page that is gone from one that is there.
using PageWindow = HWND__*;

// The set a download saves: its title, address and pictures come from one set-page
// fetch and are never mixed with another set's. A focused row starts a record; its page's
// answer completes it; a new listing or another focused row replaces it.
struct OpenSet {
  enum class State { kLoading, kArrived, kFailed };
  std::uint64_t generation = 0;     // the set view it came from
  PageWindow pageWindow = nullptr;  // the page whose picture list shows it
  std::string title;                // GBK, the row's "名称"
  std::string address;
  std::vector<std::string> pictures;  // GBK; filled when the page has arrived
  State state = State::kLoading;
};

struct ActivePageSnapshot {
  PageWindow pageWindow = nullptr;
  std::string baseAddress;
  int pageNumber = 0;  // 0 until the first fetch
  std::string pageAddress;
  // Raised by every new listing and every new set view: a worker whose number is no
  // longer current discards its result instead of filling a list twice.
  std::uint64_t listingGeneration = 0;
  std::uint64_t setViewGeneration = 0;
  std::optional<OpenSet> openSet;  // none before the first focused row and after a new listing
};

class ActivePage {
 public:
  ActivePageSnapshot Get() const;

  // "获取": points the context at a page and at list page 1. The open set goes, and any
  // set page still on its way is stale. Returns the new listing generation.
  std::uint64_t StartListing(PageWindow page, const std::string& baseAddress);

  // "下一页" / "上一页": moves the page number by delta, never below 1. Returns false
  // (changing nothing) before the first fetch or when the move would go below 1. On
  // success fills the new page number, address and listing generation; the open set goes
  // as with "获取".
  bool MovePage(int delta, int* pageNumber, std::string* pageAddress, std::uint64_t* generation);

  // A focused row starts a new set view on `page`: the open set is that row's set, still
  // loading. Returns its generation.
  std::uint64_t StartSetView(PageWindow page, std::string title, std::string address);
  // The set page of view `generation` has been read: its pictures, or nothing when the
  // fetch failed. False, changing nothing, when a newer view or listing made it stale.
  bool FinishSetView(std::uint64_t generation, std::optional<std::vector<std::string>> pictures);
  std::optional<OpenSet> CurrentSet() const;

  bool IsCurrentListing(std::uint64_t generation) const;
  bool IsCurrentSetView(std::uint64_t generation) const;

  void Clear();

 private:
  void DropOpenSet();  // mutex_ held

  mutable std::mutex mutex_;
  ActivePageSnapshot state_;
};

// List page N's address: page 1 is the base address itself.
std::string ListPageAddress(const std::string& baseAddress, int pageNumber);

}  // namespace pictavo
