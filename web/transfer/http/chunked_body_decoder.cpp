#include "web/transfer/http/chunked_body_decoder.h"

#include <algorithm>

#include "base/hex_digit.h"

namespace pictavo {

ChunkedBodyDecoder::Result ChunkedBodyDecoder::Feed(std::string_view input, std::string& out) {
  size_t i = 0;
  while (i < input.size() && state_ != State::kDone && state_ != State::kBad) {
    const char c = input[i];
    switch (state_) {
      case State::kSize: {
        const int digit = HexDigitValue(c);
        if (digit >= 0) {
          if (++sizeDigits_ > 15) {
            state_ = State::kBad;
            break;
          }
          remaining_ = remaining_ * 16 + static_cast<uint64_t>(digit);
        } else if (sizeDigits_ > 0 && (c == ';' || c == ' ' || c == '\t')) {
          state_ = State::kSizeExtension;
        } else if (sizeDigits_ > 0 && c == '\r') {
          state_ = State::kSizeLf;
        } else if (sizeDigits_ > 0 && c == '\n') {
          state_ = remaining_ == 0 ? State::kTrailer : State::kData;
        } else {
          state_ = State::kBad;
        }
        ++i;
        break;
      }
      case State::kSizeExtension:
        if (c == '\n') state_ = remaining_ == 0 ? State::kTrailer : State::kData;
        ++i;
        break;
      case State::kSizeLf:
        state_ = c != '\n' ? State::kBad : remaining_ == 0 ? State::kTrailer : State::kData;
        ++i;
        break;
      case State::kData: {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, input.size() - i));
        out.append(input.substr(i, take));
        i += take;
        remaining_ -= take;
        if (remaining_ == 0) state_ = State::kDataCr;
        break;
      }
      case State::kDataCr:
        if (c == '\r') {
          state_ = State::kDataLf;
        } else if (c == '\n') {
          state_ = State::kSize;
          sizeDigits_ = 0;
        } else {
          state_ = State::kBad;
        }
        ++i;
        break;
      case State::kDataLf:
        state_ = c == '\n' ? State::kSize : State::kBad;
        sizeDigits_ = 0;
        ++i;
        break;
      case State::kTrailer:
        // Trailer lines follow the last chunk; an empty line ends the body.
        if (c == '\n') {
          if (trailerLineLength_ == 0) state_ = State::kDone;
          trailerLineLength_ = 0;
        } else if (c != '\r') {
          ++trailerLineLength_;
        }
        ++i;
        break;
      case State::kDone:
      case State::kBad:
        break;
    }
  }
  if (state_ == State::kDone) return Result::kDone;
  if (state_ == State::kBad) return Result::kBad;
  return Result::kMore;
}

}  // namespace pictavo
