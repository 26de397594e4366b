/*
 * Keeps only the first 8 and last 16 bytes of a body that arrives in pieces, and judges from them
 * whether a JPEG, PNG or GIF lacks its end.
 */
#include "web/transfer/body_ends.h"

namespace pictavo {

void BodyEnds::Add(std::string_view data) {
  if (head_.size() < kHeadBytes) head_.append(data.substr(0, kHeadBytes - head_.size()));
  if (data.size() >= kTailBytes) {
    tail_.assign(data.substr(data.size() - kTailBytes));
    return;
  }
  tail_.append(data);
  // With 10 bytes held and 9 more arriving, the oldest 3 go.
  if (tail_.size() > kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
}

void BodyEnds::Clear() {
  head_.clear();
  tail_.clear();
}

bool BodyEnds::CutBeforePictureEnd() const {
  using namespace std::string_view_literals;
  const std::string_view head = head_;
  const std::string_view tail = tail_;
  // The marker may stand anywhere in the kept tail.
  if (head.starts_with("\xFF\xD8\xFF"sv)) return tail.find("\xFF\xD9"sv) == std::string_view::npos;
  if (head.starts_with("\x89PNG\r\n\x1A\n"sv)) {
    // The IEND chunk: its type, then four bytes of checksum.
    return tail.size() < 8 || tail.substr(tail.size() - 8, 4) != "IEND"sv;
  }
  if (head.starts_with("GIF87a"sv) || head.starts_with("GIF89a"sv)) return tail.empty() || tail.back() != '\x3B';
  return false;
}

}  // namespace pictavo
