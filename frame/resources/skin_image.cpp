#include "frame/resources/skin_image.h"

#include <cstring>
#include <optional>

#include "base/gbk_wide.h"
#include "base/kernel_handle.h"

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
  memory_ = std::move(decoded.memory);
  return true;
}

namespace {

// Larger than any background picture; a bigger file is no picture to read whole.
constexpr LONGLONG kLargestPictureFile = 256ll << 20;

std::optional<Bytes> ReadWholeFile(const std::wstring& path) {
  const KernelHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > kLargestPictureFile) {
    return std::nullopt;
  }
  Bytes bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

// The file is read once and the picture decoded from those bytes: the size the bounds
// were checked on is the size decoded, whatever happens to the file meanwhile.
bool SkinImage::LoadFromFile(std::string_view gbkPath) {
  const std::wstring path = GbkToWide(gbkPath);
  if (path.empty()) return false;
  const std::optional<Bytes> bytes = ReadWholeFile(path);
  return bytes && LoadFromBytes(*bytes);
}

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
