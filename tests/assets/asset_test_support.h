#pragma once
// What the tests of assets/ share: the files' bytes, little- and big-endian
// readers, and decoded pictures with the pixel checks made on them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pictavo::asset_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadAsset(const std::string& name) {
  const char* root = std::getenv("PICTAVO_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/assets/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bounds-checked readers: a short file fails the test instead of reading past the end.
inline std::uint32_t Le16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
inline std::uint32_t Le32(const Bytes& b, std::size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
inline std::int32_t LeSigned32(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(Le32(b, at)); }
inline std::uint32_t Be16(const Bytes& b, std::size_t at) { return b.at(at) << 8 | b.at(at + 1); }
inline std::uint32_t Be32(const Bytes& b, std::size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> px;
  const Rgba& At(int x, int y) const { return px.at(static_cast<std::size_t>(y) * width + x); }
};

struct Box {
  int x, y, w, h;
  bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

inline bool IsWhite(const Rgba& p) { return p.r >= 240 && p.g >= 240 && p.b >= 240; }
inline bool IsGreen(const Rgba& p) { return p.g > p.r + 50 && p.g > p.b + 30; }
inline bool IsRed(const Rgba& p) { return p.r > 140 && p.g < 100 && p.b < 100; }
inline bool IsBlue(const Rgba& p) { return p.b > p.r + 40; }
inline bool IsKey(const Rgba& p) { return p.r == 255 && p.g == 0 && p.b == 255; }

template <typename Pred>
int CountIn(const Image& img, Box box, Pred pred) {
  int n = 0;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x)
      if (pred(img.At(x, y))) ++n;
  return n;
}

// Names a parameterized case after its file, extension dropped: "tray.ico" is "tray".
struct CaseNamedAfterFile {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
  }
};

}  // namespace pictavo::asset_test
