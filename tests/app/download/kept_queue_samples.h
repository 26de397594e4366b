#pragma once
// Two queues that tell apart at a glance whose set lines are whole, for the tests that
// kill a writer of kept queues and for the writer itself.

#include <string>
#include <vector>

#include "app/download/kept_queue.h"

namespace pictavo::testing {

// `count` sets whose titles all begin with `mark`; about 150 bytes a line.
inline std::vector<KeptSet> MarkedQueue(char mark, int count) {
  std::vector<KeptSet> sets;
  for (int i = 0; i < count; ++i) {
    KeptSet set;
    set.title = std::string(1, mark) +
                " \xE5\x94\xAF\xE7\xBE\x8E\xE5\xA5\xB3\xE7\x94\x9F\xE5\xA4\xB4\xE5\x83\x8F\xEF\xBC\x88"
                "12\xE5\xBC\xA0\xEF\xBC\x89 " +
                std::to_string(i);
    set.address = "http://127.0.0.1:8931/qqtouxiang/nvsheng/" + std::to_string(2000 + i) + ".html";
    set.folder = "\xE5\x94\xAF\xE7\xBE\x8E\xE5\xA5\xB3\xE7\x94\x9F" + std::to_string(i);
    set.total = 12;
    set.saved = i % 13;
    set.state = i % 13 == 0 ? KeptSetState::kWaiting : KeptSetState::kSaving;
    sets.push_back(std::move(set));
  }
  return sets;
}

}  // namespace pictavo::testing
