#pragma once
// Holder of the frame's background picture. A picture keeps the global block it was decoded
// from (a file's too), because GDI+ reads the stream over it for as long as the image exists.
#include <windows.h>

#include <memory>
#include <string_view>

#include "frame/resources/picture_loaders.h"

namespace pictavo {

class SkinImage {
 public:
  SkinImage() = default;
  SkinImage(const SkinImage&) = delete;
  SkinImage& operator=(const SkinImage&) = delete;
  ~SkinImage() { Clear(); }

  // An independent holder of the same picture (re-decoded from its own copy of the bytes).
  std::unique_ptr<SkinImage> Copy() const;

  // Drops the image and its block; width and height keep their values.
  void Clear();
  // True only when the picture was replaced; on false nothing changes. Either holds the
  // picture only when it is within the decoders' bounds (see ImageFromBytes).
  bool LoadFromBytes(ByteView bytes);
  bool LoadFromFile(std::string_view gbkPath);
  // Takes ownership of `image` (may be null) and reads its size.
  void SetImage(ImagePtr image);

  Gdiplus::GpImage* GetImage() const { return image_.get(); }
  int GetWidth() const { return static_cast<int>(width_); }
  int GetHeight() const { return static_cast<int>(height_); }
  bool HasBlock() const { return static_cast<bool>(memory_); }

 private:
  // Declared before the image so that the image is released first.
  GlobalMemory memory_;
  ImagePtr image_;
  UINT width_ = 0;
  UINT height_ = 0;
};

// The one background picture of the process.
SkinImage& TheSkinImage();

}  // namespace pictavo
