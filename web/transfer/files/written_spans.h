#pragma once
// Which bytes of a file are on disk, so that bytes an answer sends again can be compared
// with them, and only with them: another connection's range may not be written yet.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace pictavo {

class WrittenSpans {
 public:
  // Bytes [from, to) have been written.
  void Add(int64_t from, int64_t to);
  // The written parts of [from, to), in order, as [from, to) pairs.
  std::vector<std::pair<int64_t, int64_t>> Within(int64_t from, int64_t to) const;

 private:
  std::map<int64_t, int64_t> spans_;  // start -> end, neither overlapping nor touching
};

}  // namespace pictavo
