#pragma once
// A fuzzer's check: a broken promise ends the run, so libFuzzer keeps the input.
#include <cstdlib>

namespace pictavo::fuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace pictavo::fuzz
