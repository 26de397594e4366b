#pragma once
// A body that only the server's close ended may have been cut short there: HTTP cannot
// tell. The picture formats a site serves mark their own end, so a body that starts as one
// of them and lacks that end was cut.

#include <cstddef>
#include <string>
#include <string_view>

namespace pictavo {

// The first and the last bytes of one body, as it streams past.
class BodyEnds {
 public:
  static constexpr size_t kHeadBytes = 8;
  static constexpr size_t kTailBytes = 16;

  void Add(std::string_view data);
  void Clear();
  // The body starts as a JPEG, PNG or GIF and does not end as one. A JPEG may carry a few
  // bytes of padding after its end marker.
  bool CutBeforePictureEnd() const;

 private:
  std::string head_;
  std::string tail_;
};

}  // namespace pictavo
