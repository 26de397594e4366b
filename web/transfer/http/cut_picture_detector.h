#pragma once
// A body that only the server's close ended may have been cut short there: HTTP cannot
// tell. The picture formats a site serves mark their own end, so a body that starts as one
// of them and stops before that end was cut. The body is followed through the format's
// structure (segments, chunks, blocks) as it streams past: an end marker inside a
// picture's embedded thumbnail does not count, and bytes a file carries after its real end
// (a phone's trailer, padding) do not hide it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pictavo {

class CutPictureDetector {
 public:
  void Add(std::string_view data);
  void Clear();
  // The body started as a JPEG, PNG or GIF, or as the first bytes of one, and has not
  // reached that picture's end. A body of any other kind, or one whose structure cannot be
  // followed, is never called cut. JPEGs one after the other (as in a multi-picture file)
  // end with the last of them, once the next one's start (FF D8 FF) has come whole.
  bool CutBeforePictureEnd() const;

 private:
  enum class Step {
    kSniff,        // the first bytes, until they name a format or cannot
    kJpegScan,     // up to the next 0xFF (between segments, or in entropy-coded data)
    kJpegMarker,   // the byte after 0xFF
    kJpegLength,   // a segment's two length bytes
    kJpegNext,     // after an end of image: another JPEG's start, or the end
    kPngChunk,     // a chunk's length and type
    kGifScreen,    // the logical screen descriptor
    kGifBlock,     // the introducer of the next block
    kGifLabel,     // an extension's label
    kGifImage,     // an image descriptor
    kGifCodeSize,  // the LZW minimum code size before an image's data
    kGifSubBlock,  // the size of the next data sub-block; 0 ends the data
    kEnded,        // the picture's end has gone past
    kUnknown,      // not a picture, or one that cannot be followed
  };

  // Reads the field the step waits for, once it is whole, and sets the next step.
  void Take();
  void Expect(Step step, size_t bytes);

  Step step_ = Step::kSniff;
  std::string field_;          // bytes of the field being read
  size_t want_ = 8;            // its length
  uint64_t skip_ = 0;          // bytes to pass over before the step reads again
  bool endAfterSkip_ = false;  // the skipped bytes are the picture's last
};

}  // namespace pictavo
