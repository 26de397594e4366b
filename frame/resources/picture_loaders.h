#pragma once
// Loaders that turn encoded bytes into a GDI+ image, an icon or a screen bitmap.
// Every loader answers "none" on bytes it cannot use.
#include <windows.h>

#include "base/bytes.h"
#include "base/gdi_handles.h"
#include "base/gdiplus_handles.h"

namespace pictavo {

// A GDI+ image decoded from a stream over a global block: GDI+ may read the block again
// at any time, so the two live and die together (the image first).
struct DecodedImage {
  GlobalMemory memory;
  ImagePtr image;
  explicit operator bool() const { return image != nullptr; }
};

// A JPEG, PNG, GIF or BMP whose header names a size within the decoders' bounds
// (base/picture_size.h); anything else is none and never reaches GDI+.
DecodedImage ImageFromBytes(ByteView bytes, UINT* width = nullptr, UINT* height = nullptr);

// Entry `index` of an icon file; width and height are the directory entry's bytes as stored.
IconHandle IconFromBytes(ByteView bytes, int index = 0, int* width = nullptr, int* height = nullptr);

// The last entry of an icon file that is `side` pixels wide (the first entry when none
// is), made at side x side.
IconHandle IconOfSize(ByteView bytes, int side);

// A BMP file within the same bounds as a device-dependent bitmap compatible with the screen.
BitmapHandle BitmapFromBytes(ByteView bytes);

}  // namespace pictavo
