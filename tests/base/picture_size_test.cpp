// The size reader on crafted headers of each format and on real pictures.
#include "base/picture_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace pictavo {
namespace {

// The casts keep one byte each: 0x1234 becomes 12 34 here and 34 12 in Le16.
Bytes Be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
Bytes Le16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
Bytes Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
Bytes Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// A JPEG segment length counts its own two bytes but not the marker, so a 14-byte payload is
// written with length 16.
Bytes Segment(unsigned marker, const Bytes& payload) {
  return Bytes{'\xFF', static_cast<char>(marker)} + Be16(static_cast<unsigned>(payload.size() + 2)) + payload;
}
// The payload is precision 8, height before width, then one component with its id, sampling and
// table number. That makes 9 bytes, 13 with marker and length, which the cases that cut a frame
// header count on.
Bytes FrameHeader(unsigned width, unsigned height, unsigned marker = 0xC0) {
  return Segment(marker, Bytes("\x08", 1) + Be16(height) + Be16(width) + Bytes("\x01\x01\x11\x00", 4));
}
const Bytes kSoi("\xFF\xD8", 2);
const Bytes kEoi("\xFF\xD9", 2);
// The explicit length keeps the zero bytes, at the first of which a plain literal would end.
const Bytes kJfif = Segment(0xE0, Bytes("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
// A scan header and entropy-coded data holding a stuffed FF and a restart marker.
const Bytes kScan = Segment(0xDA, Bytes("\x01\x01\x00\x00\x3F\x00", 6)) + Bytes("\x12\xFF\x00\x34\xFF\xD0\x56", 7);
// No quantization or Huffman tables are included, so this is enough for reading a size but not for
// decoding.
Bytes Jpeg(unsigned width, unsigned height) { return kSoi + kJfif + FrameHeader(width, height) + kScan + kEoi; }

// The defaults give a proper IHDR, and length and type can be overridden to break it. Width starts
// at byte 16 and the whole is 33 bytes, so a cut at 28 falls inside the chunk data. The last four
// zeros fill the place of the CRC, which is not computed.
Bytes Png(std::uint32_t width, std::uint32_t height, std::uint32_t length = 13, const Bytes& type = "IHDR") {
  return Bytes("\x89PNG\r\n\x1A\n") + Be32(length) + type + Be32(width) + Be32(height) + Bytes("\x08\x06\0\0\0", 5) +
         Bytes(4, '\0');
}

struct GifImage {
  unsigned left, top, width, height;
};
Bytes Gif(unsigned width, unsigned height, std::initializer_list<GifImage> images = {}) {
  // A two-colour global table, a graphic control extension, then each image.
  Bytes gif = "GIF89a" + Le16(width) + Le16(height) + Bytes("\x80\0\0", 3) + Bytes(6, '\0') +
              Bytes("\x21\xF9\x04\0\0\0\0\0", 8);
  for (const GifImage& image : images) {
    gif += "\x2C" + Le16(image.left) + Le16(image.top) + Le16(image.width) + Le16(image.height) +
           Bytes("\0\x02\x02\x44\x01\0", 6);
  }
  return gif + "\x3B";
}

// A 12-byte core header stores 16-bit sizes, the others signed 32-bit ones, where a negative
// height means rows stored top-down. Width sits at byte 18 and height at 22 in the larger headers,
// so a cut at 24 splits the height.
Bytes Bmp(std::uint32_t headerSize, std::int32_t width, std::int32_t height) {
  Bytes header = Le32(headerSize);
  if (headerSize == 12) {
    header += Le16(static_cast<unsigned>(width)) + Le16(static_cast<unsigned>(height)) + Le16(1) + Le16(24);
  } else {
    header += Le32(static_cast<std::uint32_t>(width)) + Le32(static_cast<std::uint32_t>(height)) + Le16(1) + Le16(24);
    // Fills the fields after the bit depth with zeros up to the declared size, so the header is as
    // long as it claims.
    header.resize(headerSize, '\0');
  }
  // The file header takes 14 bytes and four bytes of pixels follow. With a 40-byte header the
  // pixel offset is 54 and the file size 58.
  return "BM" + Le32(static_cast<std::uint32_t>(14 + header.size() + 4)) + Bytes(4, '\0') +
         Le32(static_cast<std::uint32_t>(14 + header.size())) + header + Bytes(4, '\0');
}

// Taken from the default bounds, so the cases on either side of the limit move with it.
constexpr unsigned kSide = PictureBounds{}.maxSide;
constexpr unsigned kFull = 8192;  // kFull x kFull pixels is the pixel bound exactly

// Cases without a readable size leave out the last three fields, so they also expect that the
// picture may not be decoded.
struct Case {
  const char* name;
  Bytes bytes;
  bool known;  // a size is read
  unsigned width = 0, height = 0;
  bool mayBeDecoded = false;
};

// A mismatch in whether a size is found returns from this helper and skips the rest of the table;
// other mismatches let it go on. The decode decision is checked even without a size, because an
// unknown size must be refused.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PictureSize> size = ReadPictureSize(c.bytes);
    ASSERT_EQ(size.has_value(), c.known);
    if (size) {
      EXPECT_EQ(size->width, c.width);
      EXPECT_EQ(size->height, c.height);
    }
    EXPECT_EQ(PictureMayBeDecoded(c.bytes), c.mayBeDecoded);
  }
}

TEST(PictureSize, JpegFrameHeadersAreFoundWhereverADecoderFindsThem) {
  const Bytes lead = kSoi + kJfif;
  Check({
      {"small", Jpeg(64, 48), true, 64, 48, true},
      {"side just inside", Jpeg(kSide, 1), true, kSide, 1, true},
      {"side just past", Jpeg(kSide + 1, 1), true, kSide + 1, 1, false},
      {"height just past", Jpeg(1, kSide + 1), true, 1, kSide + 1, false},
      {"pixels just inside", Jpeg(kFull, kFull), true, kFull, kFull, true},
      {"pixels just past", Jpeg(kFull, kFull + 1), true, kFull, kFull + 1, false},
      {"the 60000 x 60000 bomb", Jpeg(60000, 60000), true, 60000, 60000, false},
      {"progressive", lead + FrameHeader(300, 200, 0xC2) + kScan + kEoi, true, 300, 200, true},
      // A header that lies: a small first frame, a huge one after the scan.
      {"a second frame", lead + FrameHeader(8, 8) + kScan + FrameHeader(40000, 8, 0xC1) + kScan + kEoi, true, 40000, 8,
       false},
      {"frame after junk", lead + Bytes("junk\0\x7F", 6) + FrameHeader(30000, 30000) + kEoi, true, 30000, 30000, false},
      {"frame after fill bytes", lead + "\xFF\xFF\xFF" + FrameHeader(9, 7) + kEoi, true, 9, 7, true},
      {"markers sharing the range are no frame",
       lead + Segment(0xC4, Bytes(20, '\x01')) + Segment(0xCC, "\x01\x02") + FrameHeader(5, 6) + kEoi, true, 5, 6,
       true},
      {"nothing read past the end", lead + FrameHeader(10, 10) + kEoi + FrameHeader(50000, 50000), true, 10, 10, true},
      {"cut after the frame", (lead + FrameHeader(70, 80)).substr(0, lead.size() + 12), true, 70, 80, true},
      {"height left to a later marker", lead + FrameHeader(100, 0) + kScan + kEoi, false},
      {"zero width", lead + FrameHeader(0, 100) + kEoi, false},
      {"cut inside the frame header", (lead + FrameHeader(70, 80)).substr(0, lead.size() + 6), false},
      {"cut before any frame", lead, false},
      {"a segment longer than the file hides the frame",
       kSoi + Segment(0xE1, "x").replace(2, 2, Be16(60000)) + FrameHeader(10, 10), false},
      {"no frame at all", kSoi + kJfif + kScan + kEoi, false},
      {"the start alone", Bytes("\xFF\xD8\xFF", 3), false},
  });
}

// A GIF's size is the area covering its screen and its images. Images at 2,3 of 10 x 10 and at
// 60000,0 of 5 x 5 give 60000 + 5 = 60005 wide and 3 + 10 = 13 high. A BMP height counts by its
// magnitude, except INT32_MIN, which has no positive 32-bit counterpart.
TEST(PictureSize, PngGifAndBmpSizesComeFromTheirHeaders) {
  Check({
      {"png", Png(205, 260), true, 205, 260, true},
      {"png side just inside", Png(kSide, 2), true, kSide, 2, true},
      {"png side just past", Png(2, kSide + 1), true, 2, kSide + 1, false},
      {"png pixels just past", Png(kFull + 1, kFull), true, kFull + 1, kFull, false},
      {"png the 25000 x 25000 bomb", Png(25000, 25000), true, 25000, 25000, false},
      {"png side beyond 31 bits", Png(0x80000000u, 1), false},
      {"png zero height", Png(10, 0), false},
      {"png IHDR of another length", Png(10, 10, 12), false},
      {"png first chunk not IHDR", Png(10, 10, 13, "tEXt"), false},
      {"png cut inside IHDR", Png(10, 10).substr(0, 28), false},

      {"gif screen", Gif(12, 12, {{0, 0, 12, 12}}), true, 12, 12, true},
      {"gif side just past", Gif(kSide + 1, 1), true, kSide + 1, 1, false},
      {"gif pixels just inside", Gif(kFull, kFull, {{0, 0, kFull, kFull}}), true, kFull, kFull, true},
      // Images that lie about the screen they belong to.
      {"gif image larger than its screen", Gif(10, 10, {{0, 0, 30000, 30000}}), true, 30000, 30000, false},
      {"gif image placed past the screen", Gif(10, 10, {{2, 3, 10, 10}, {60000, 0, 5, 5}}), true, 60005, 13, false},
      {"gif screen of zero with an image", Gif(0, 0, {{0, 0, 7, 9}}), true, 7, 9, true},
      {"gif screen of zero alone", Gif(0, 0), false},
      {"gif cut inside the screen", Gif(12, 12).substr(0, 12), false},
      {"gif cut inside an image", Gif(10, 10, {{0, 0, 20000, 20000}}).substr(0, 32), true, 10, 10, true},

      {"bmp info header", Bmp(40, 160, 55), true, 160, 55, true},
      {"bmp top-down", Bmp(40, 160, -55), true, 160, 55, true},
      {"bmp version 5", Bmp(124, 3, 4), true, 3, 4, true},
      {"bmp core header", Bmp(12, 30, 20), true, 30, 20, true},
      {"bmp side just past", Bmp(40, kSide + 1, 1), true, kSide + 1, 1, false},
      {"bmp top-down pixels just past", Bmp(108, kFull, -static_cast<std::int32_t>(kFull) - 1), true, kFull, kFull + 1,
       false},
      {"bmp negative width", Bmp(40, -5, 5), false},
      {"bmp zero height", Bmp(40, 5, 0), false},
      {"bmp most negative height", Bmp(40, 5, INT32_MIN), false},
      {"bmp header of an unknown size", Bmp(41, 5, 5), false},
      {"bmp cut inside the header", Bmp(40, 5, 5).substr(0, 24), false},
  });
}

// Data in other formats, even genuine picture formats, gives no size and so must not be decoded.
TEST(PictureSize, AnythingElseHasNoSize) {
  Check({
      {"empty", "", false},
      {"html", "<html>not found</html>", false},
      {"tiff", Bytes("II*\0\x08\0\0\0", 8), false},
      {"icon", Bytes("\0\0\1\0\1\0\x20\x20", 8), false},
      {"metafile", Bytes("\x01\0\0\0\x6C\0\0\0", 8), false},
  });
}

// Without the environment variable, paths start at the current directory. A file that cannot be
// opened gives an empty string, which the caller asserts against; binary mode keeps line-end bytes
// unchanged on Windows.
std::string SourceFile(const std::string& path) {
  const char* root = std::getenv("PICTAVO_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files real encoders made, their sizes as the file tool reads them.
TEST(PictureSize, RealPicturesOfEachFormat) {
  const struct {
    const char* path;
    PictureFormat format;
    unsigned width, height;
  } files[] = {
      {"assets/about.jpg", PictureFormat::kJpeg, 981, 688},
      {"assets/frame.png", PictureFormat::kPng, 205, 260},
      {"tests/web/transfer/pictures/animated.gif", PictureFormat::kGif, 12, 12},
      {"assets/controls.bmp", PictureFormat::kBmp, 160, 55},
  };
  // Also checks the detected format, which the tables of crafted headers leave out.
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    const std::string bytes = SourceFile(file.path);
    ASSERT_FALSE(bytes.empty());
    const std::optional<PictureSize> size = ReadPictureSize(bytes);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->format, file.format);
    EXPECT_EQ(size->width, file.width);
    EXPECT_EQ(size->height, file.height);
  }
}

}  // namespace
}  // namespace pictavo
