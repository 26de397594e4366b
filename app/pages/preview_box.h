#pragma once
// The 195 x 195 preview box of a category page. It owns the picture it shows: a
// picture larger than the box is scaled down to fit with its aspect ratio kept, a
// smaller one is centred unscaled; bytes that are no picture leave the box empty.

#include <windows.h>

#include <string>

namespace pictavo {

inline constexpr wchar_t kPreviewBoxClass[] = L"PictavoPreviewBox";

void RegisterPreviewBoxClass();

enum class PicturePlacement {
  kFitCentred,  // scaled down to fit when larger, centred
  kTopLeft,     // at its own size from the top-left corner, cut at the box's edges
};

// Decodes the picture file bytes (JPEG through libjpeg, other formats and JPEGs libjpeg
// refuses through GDI+) and shows the picture; returns false and shows nothing when they
// are no picture, or one whose header names a size past the decoders' bounds
// (base/picture_size.h), which no decoder is then given.
bool SetPreviewPicture(HWND box, const std::string& bytes, PicturePlacement placement = PicturePlacement::kFitCentred);

// True while the box shows a picture; the picture's size as placed in the box.
bool PreviewHasPicture(HWND box, SIZE* placedSize = nullptr);

}  // namespace pictavo
