#include "web/transfer/http/cut_picture_detector.h"

#include <algorithm>
#include <cstring>

namespace pictavo {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kJpegStart = "\xFF\xD8\xFF"sv;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n"sv;
constexpr std::string_view kGif87 = "GIF87a"sv;
constexpr std::string_view kGif89 = "GIF89a"sv;

uint32_t Byte(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

bool Prefixes(std::string_view field, std::string_view signature) {
  return signature.substr(0, std::min(field.size(), signature.size())) == field.substr(0, signature.size());
}

}  // namespace

void CutPictureDetector::Clear() { *this = CutPictureDetector(); }

bool CutPictureDetector::CutBeforePictureEnd() const {
  if (step_ == Step::kEnded || step_ == Step::kUnknown) return false;
  // Before the first picture its first bytes make a cut. After a JPEG only a whole start
  // of another one does: a stray byte or two after the end is taken for padding.
  if (step_ == Step::kSniff) return !field_.empty();
  return step_ != Step::kJpegNext;
}

void CutPictureDetector::Expect(Step step, size_t bytes) {
  step_ = step;
  want_ = bytes;
  field_.clear();
}

void CutPictureDetector::Add(std::string_view data) {
  while (!data.empty() && step_ != Step::kEnded && step_ != Step::kUnknown) {
    if (skip_ > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(skip_, data.size()));
      data.remove_prefix(n);
      skip_ -= n;
      if (skip_ == 0 && endAfterSkip_) step_ = Step::kEnded;
      continue;
    }
    if (step_ == Step::kJpegScan) {
      const void* ff = std::memchr(data.data(), 0xFF, data.size());
      if (ff == nullptr) return;
      data.remove_prefix(static_cast<size_t>(static_cast<const char*>(ff) - data.data()) + 1);
      Expect(Step::kJpegMarker, 1);
      continue;
    }
    // Starts are sniffed a byte at a time: a JPEG's is shorter than the others.
    const bool sniffing = step_ == Step::kSniff || step_ == Step::kJpegNext;
    const size_t n = sniffing ? 1 : std::min(want_ - field_.size(), data.size());
    field_.append(data.substr(0, n));
    data.remove_prefix(n);
    if (sniffing || field_.size() == want_) Take();
  }
}

void CutPictureDetector::Take() {
  const std::string_view f = field_;
  switch (step_) {
    case Step::kSniff:
      if (f == kJpegStart) return Expect(Step::kJpegMarker, 1);
      if (f == kPngSignature) return Expect(Step::kPngChunk, 8);
      if (f == kGif87 || f == kGif89) return Expect(Step::kGifScreen, 7);
      if (!Prefixes(f, kJpegStart) && !Prefixes(f, kPngSignature) && !Prefixes(f, kGif87) && !Prefixes(f, kGif89)) {
        step_ = Step::kUnknown;
      }
      return;
    case Step::kJpegMarker: {
      const uint32_t code = Byte(f, 0);
      if (code == 0xD9) {
        Expect(Step::kJpegNext, 3);
      } else if (code == 0xFF) {
        field_.clear();  // fill bytes before a marker
      } else if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {
        // A stuffed 0xFF in entropy-coded data, or a marker that has no segment.
        Expect(Step::kJpegScan, 0);
      } else {
        Expect(Step::kJpegLength, 2);
      }
      return;
    }
    case Step::kJpegNext:
      if (f == kJpegStart) return Expect(Step::kJpegMarker, 1);
      if (!Prefixes(f, kJpegStart)) step_ = Step::kEnded;  // a trailer, padding: not a picture
      return;
    case Step::kJpegLength: {
      const uint32_t length = Byte(f, 0) << 8 | Byte(f, 1);
      if (length < 2) {
        step_ = Step::kUnknown;
        return;
      }
      skip_ = length - 2;
      // After a start of scan come its entropy-coded data; after other segments, the
      // next marker. Both end at the next 0xFF that is not a stuffed one.
      return Expect(Step::kJpegScan, 0);
    }
    case Step::kPngChunk: {
      const uint32_t length = Byte(f, 0) << 24 | Byte(f, 1) << 16 | Byte(f, 2) << 8 | Byte(f, 3);
      if (length > 0x7FFFFFFFu) {
        step_ = Step::kUnknown;
        return;
      }
      skip_ = uint64_t{length} + 4;  // the data and its checksum
      endAfterSkip_ = f.substr(4) == "IEND"sv;
      return Expect(Step::kPngChunk, 8);
    }
    case Step::kGifScreen:
      if (Byte(f, 4) & 0x80) skip_ = uint64_t{3} << ((Byte(f, 4) & 7) + 1);  // the global colour table
      return Expect(Step::kGifBlock, 1);
    case Step::kGifBlock:
      if (Byte(f, 0) == 0x21) return Expect(Step::kGifLabel, 1);   // an extension
      if (Byte(f, 0) == 0x2C) return Expect(Step::kGifImage, 9);   // an image
      step_ = Byte(f, 0) == 0x3B ? Step::kEnded : Step::kUnknown;  // the trailer, or not a GIF
      return;
    case Step::kGifLabel:
      return Expect(Step::kGifSubBlock, 1);
    case Step::kGifImage:
      if (Byte(f, 8) & 0x80) skip_ = uint64_t{3} << ((Byte(f, 8) & 7) + 1);  // the local colour table
      return Expect(Step::kGifCodeSize, 1);
    case Step::kGifCodeSize:
      return Expect(Step::kGifSubBlock, 1);
    case Step::kGifSubBlock:
      if (Byte(f, 0) == 0) return Expect(Step::kGifBlock, 1);
      skip_ = Byte(f, 0);
      return Expect(Step::kGifSubBlock, 1);
    case Step::kJpegScan:
    case Step::kEnded:
    case Step::kUnknown:
      return;
  }
}

}  // namespace pictavo
