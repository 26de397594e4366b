#pragma once
// Undoes "Transfer-Encoding: chunked" as the bytes arrive, in pieces of any size.

#include <cstdint>
#include <string>
#include <string_view>

namespace pictavo {

class ChunkedBodyDecoder {
 public:
  enum class Result { kMore, kDone, kBad };

  // Appends the payload found in input to out.
  Result Feed(std::string_view input, std::string& out);

 private:
  enum class State { kSize, kSizeExtension, kSizeLf, kData, kDataCr, kDataLf, kTrailer, kDone, kBad };
  State state_ = State::kSize;
  uint64_t remaining_ = 0;
  int sizeDigits_ = 0;
  size_t trailerLineLength_ = 0;
};

}  // namespace pictavo
