/*
 * Keeps the written bytes of a file as separate spans, which Add merges and Within clips to a
 * window. It does no locking; TransferTask calls it under its own mutex.
 */
#include "web/transfer/files/written_spans.h"

#include <algorithm>
#include <iterator>

namespace pictavo {

void WrittenSpans::Add(int64_t from, int64_t to) {
  if (from >= to) return;
  // The first span that ends at or after from may touch or overlap the new one.
  auto it = spans_.upper_bound(from);
  // With [0, 10) and [20, 30) held, adding [10, 20) steps back to the first span, and the loop
  // joins all three into [0, 30).
  if (it != spans_.begin() && std::prev(it)->second >= from) --it;
  while (it != spans_.end() && it->first <= to) {
    from = std::min(from, it->first);
    to = std::max(to, it->second);
    it = spans_.erase(it);
  }
  spans_.emplace(from, to);
}

std::vector<std::pair<int64_t, int64_t>> WrittenSpans::Within(int64_t from, int64_t to) const {
  std::vector<std::pair<int64_t, int64_t>> parts;
  auto it = spans_.upper_bound(from);
  // The span before may reach into the window; if it does not, the start < end test drops it.
  if (it != spans_.begin()) --it;
  for (; it != spans_.end() && it->first < to; ++it) {
    const int64_t start = std::max(from, it->first);
    const int64_t end = std::min(to, it->second);
    if (start < end) parts.emplace_back(start, end);
  }
  return parts;
}

}  // namespace pictavo
