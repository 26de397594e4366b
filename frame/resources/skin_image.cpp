/*
 * Loads, replaces and duplicates the frame's background picture. Both loaders end in SetImage,
 * which empties the holder and measures the new image. Copying decodes the global block again when
 * there is one and clones the image otherwise.
 */
#include "frame/resources/skin_image.h"

#include <cstring>
#include <optional>

#include "base/gbk_wide.h"
#include "base/whole_file.h"

namespace pictavo {

std::unique_ptr<SkinImage> SkinImage::Copy() const {
  auto copy = std::make_unique<SkinImage>();
  if (memory_) {
    const auto* bytes = static_cast<const char*>(GlobalLock(memory_.get()));
    const size_t size = GlobalSize(memory_.get());
    if (bytes) copy->LoadFromBytes(ByteView(bytes, size));
    GlobalUnlock(memory_.get());
  } else if (image_) {
    Gdiplus::GpImage* clone = nullptr;
    if (gp::GdipCloneImage(image_.get(), &clone) == Gdiplus::Ok) copy->SetImage(ImagePtr(clone));
  }
  // Clear keeps the old dimensions, so the copy takes them over as well, even when there was no
  // image to copy.
  copy->width_ = width_;
  copy->height_ = height_;
  return copy;
}

void SkinImage::Clear() {
  image_.reset();
  memory_.Reset();
}

bool SkinImage::LoadFromBytes(ByteView bytes) {
  DecodedImage decoded = ImageFromBytes(bytes);
  if (!decoded) return false;
  memory_.Reset();
  SetImage(std::move(decoded.image));
  // Must follow SetImage, whose Clear would free a block stored any earlier.
  memory_ = std::move(decoded.memory);
  return true;
}

// The file is read once and the picture decoded from those bytes: the size the bounds
// were checked on is the size decoded, whatever happens to the file meanwhile.
bool SkinImage::LoadFromFile(std::string_view gbkPath) {
  const std::wstring path = GbkToWide(gbkPath);
  if (path.empty()) return false;
  const std::optional<Bytes> bytes = ReadWholeFile(path, kLargestPictureFile);
  return bytes && LoadFromBytes(*bytes);
}

// A null image leaves the holder empty at 0 x 0, unlike Clear alone, which keeps the old numbers.
void SkinImage::SetImage(ImagePtr image) {
  Clear();
  image_ = std::move(image);
  width_ = 0;
  height_ = 0;
  if (image_) {
    gp::GdipGetImageWidth(image_.get(), &width_);
    gp::GdipGetImageHeight(image_.get(), &height_);
  }
}

SkinImage& TheSkinImage() {
  static SkinImage instance;
  return instance;
}

}  // namespace pictavo
