/*
 * Keeps the single browsing context that the UI thread and the workers share, copied in and out
 * under one mutex. A new listing, a page move or a new set view raises a generation number, which
 * the caller gives to its worker. The worker's answer is checked against the current number, so
 * one that comes too late is turned away.
 */
#include "app/browse/active_page.h"

namespace pictavo {

// Base "x/" gives "x/list_3.html" for page 3. No separator is added, so the base must bring its
// own trailing slash.
std::string ListPageAddress(const std::string& baseAddress, int pageNumber) {
  if (pageNumber <= 1) return baseAddress;
  return baseAddress + "list_" + std::to_string(pageNumber) + ".html";
}

ActivePageSnapshot ActivePage::Get() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::uint64_t ActivePage::StartListing(PageWindow page, const std::string& baseAddress) {
  std::lock_guard lock(mutex_);
  state_.baseAddress = baseAddress;
  state_.pageNumber = 1;
  state_.pageAddress = baseAddress;
  state_.pageWindow = page;
  DropOpenSet();
  return ++state_.listingGeneration;
}

bool ActivePage::MovePage(int delta, int* pageNumber, std::string* pageAddress, std::uint64_t* generation) {
  std::lock_guard lock(mutex_);
  // The first test is needed before a listing: 0 + 1 would pass the second and give page 1 of an
  // empty address.
  if (state_.pageNumber < 1 || state_.pageNumber + delta < 1) return false;
  state_.pageNumber += delta;
  state_.pageAddress = ListPageAddress(state_.baseAddress, state_.pageNumber);
  *pageNumber = state_.pageNumber;
  *pageAddress = state_.pageAddress;
  *generation = ++state_.listingGeneration;
  DropOpenSet();
  return true;
}

std::uint64_t ActivePage::StartSetView(PageWindow page, std::string title, std::string address) {
  std::lock_guard lock(mutex_);
  OpenSet set;
  set.generation = ++state_.setViewGeneration;
  set.pageWindow = page;
  set.title = std::move(title);
  set.address = std::move(address);
  state_.openSet = std::move(set);
  return state_.setViewGeneration;
}

bool ActivePage::FinishSetView(std::uint64_t generation, std::optional<std::vector<std::string>> pictures) {
  std::lock_guard lock(mutex_);
  // The open set is empty after a new listing and carries another generation after a newer row, so
  // both are tested.
  if (!state_.openSet || state_.openSet->generation != generation) return false;
  if (pictures) {
    state_.openSet->pictures = std::move(*pictures);
    state_.openSet->state = OpenSet::State::kArrived;
  } else {
    state_.openSet->state = OpenSet::State::kFailed;
  }
  return true;
}

std::optional<OpenSet> ActivePage::CurrentSet() const {
  std::lock_guard lock(mutex_);
  return state_.openSet;
}

// Takes no lock itself, because std::mutex must not be locked twice by one thread.
void ActivePage::DropOpenSet() {
  state_.openSet.reset();
  ++state_.setViewGeneration;  // an answer still on its way finds its view gone
}

bool ActivePage::IsCurrentListing(std::uint64_t generation) const {
  std::lock_guard lock(mutex_);
  return state_.listingGeneration == generation;
}

bool ActivePage::IsCurrentSetView(std::uint64_t generation) const {
  std::lock_guard lock(mutex_);
  return state_.openSet && state_.openSet->generation == generation;
}

void ActivePage::Clear() {
  std::lock_guard lock(mutex_);
  state_ = ActivePageSnapshot{};
}

}  // namespace pictavo
