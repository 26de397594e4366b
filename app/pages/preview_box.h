#pragma once
// The 195 x 195 preview box of a category page. It owns the picture it shows: a
// picture larger than the box is scaled down to fit with its aspect ratio kept, a
// smaller one is centred unscaled; bytes that are no picture leave the box empty.

#include <windows.h>

#include <string>

namespace pictavo {

inline constexpr wchar_t kPreviewBoxClass[] = L"PictavoPreviewBox";

void RegisterPreviewBoxClass();

// Decodes the picture file bytes (JPEG through libjpeg, other formats through GDI+) and
// shows the picture; returns false and shows nothing when they are no picture.
bool SetPreviewPicture(HWND box, const std::string& bytes);

// True while the box shows a picture; the picture's size as placed in the box.
bool PreviewHasPicture(HWND box, SIZE* placedSize = nullptr);

}  // namespace pictavo
