// Any bytes as the kept queue file: reading never fails, only a file that may be some
// other program's or version's is kept from being replaced, and whatever was read is
// sound: written again, it reads back whole and the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/download/kept_queue.h"
#include "fuzz/require.h"

using pictavo::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const pictavo::KeptQueue queue = pictavo::DecodeKeptQueue(text);
  Require(queue.sets.size() <= pictavo::kMostKeptSets);
  Require(queue.mayReplace || queue.sets.empty());
  std::size_t written = 0;
  const pictavo::KeptQueue again = pictavo::DecodeKeptQueue(pictavo::EncodeKeptQueue(queue.sets, &written));
  Require(written == queue.sets.size());
  Require(again.problem == pictavo::KeptQueueProblem::kNone && again.sets == queue.sets);
  return 0;
}
