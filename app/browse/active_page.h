#pragma once
// The one context naming the category page on which "获取" was last pressed: its
// window, the category's base address and the list page last requested. Read and
// written by the UI thread and by workers, so every access goes through a lock and a
// copy.

#include <cstdint>
#include <mutex>
#include <string>

// The window handle type exactly as windows.h declares it (STRICT, mingw-w64's default):
// Windows code passes an HWND as it is, while the core holds it without windows.h.
struct HWND__;

namespace pictavo {

// A page's window. The page is found again through it on the UI thread
// (CategoryPage::FromWindow), which tells a page that is gone from one that is there.
using PageWindow = HWND__*;

struct ActivePageSnapshot {
  PageWindow page = nullptr;
  std::string baseAddress;
  int pageNumber = 0;  // 0 until the first fetch
  std::string pageAddress;
  // Raised by every new listing and every new set view: a worker whose number is no
  // longer current discards its result instead of filling a list twice.
  std::uint64_t listingGeneration = 0;
  std::uint64_t setViewGeneration = 0;
};

class ActivePage {
 public:
  ActivePageSnapshot Get() const;

  // "获取": points the context at a page and at list page 1.
  // Returns the new listing generation.
  std::uint64_t StartListing(PageWindow page, const std::string& baseAddress);

  // "下一页" / "上一页": moves the page number by delta, never below 1. Returns false
  // (changing nothing) before the first fetch or when the move would go below 1. On
  // success fills the new page number, address and listing generation.
  bool MovePage(int delta, int* pageNumber, std::string* pageAddress, std::uint64_t* generation);

  // A new set view starts; returns its generation.
  std::uint64_t StartSetView();

  bool IsCurrentListing(std::uint64_t generation) const;
  bool IsCurrentSetView(std::uint64_t generation) const;

  void Clear();

 private:
  mutable std::mutex mutex_;
  ActivePageSnapshot state_;
};

// List page N's address: page 1 is the base address itself.
std::string ListPageAddress(const std::string& baseAddress, int pageNumber);

}  // namespace pictavo
