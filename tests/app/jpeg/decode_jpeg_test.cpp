/*
 * Checks the JPEG decoder against files compressed in memory, so that the right colours are known
 * beforehand. A Picture describes size, colour spaces and two colours; Encode turns it into JPEG
 * bytes, DecodeJpeg turns those into pixels, and PixelAt with ExpectNear compares chosen pixels
 * within a tolerance. The tests for broken and oddly dressed files start from one good baseline
 * file and change bytes at offsets counted from its markers. The last test checks the limits on
 * side and pixel count at their exact edges.
 */
#include "app/jpeg/decode_jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace pictavo {
namespace {

// Pictures are made here with libjpeg's own compressor so that their colours are known.
// The top-left quadrant has one colour, the rest another; the samples of each are given
// in the input colour space.
struct Picture {
  int width = 32;
  int height = 32;
  // The corner and rest samples are in this space, and each must hold exactly `components` values,
  // because Encode copies them whole into the row.
  J_COLOR_SPACE inputSpace = JCS_RGB;
  int components = 3;
  J_COLOR_SPACE storedSpace = JCS_YCbCr;
  bool adobeMarker = true;
  bool progressive = false;
  std::vector<JSAMPLE> corner;
  std::vector<JSAMPLE> rest;
};

Bytes Encode(const Picture& picture) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The standard handler exits the process on an error, so the calls below need no result checks.
  info.err = jpeg_std_error(&errors);  // a failure here ends the test program, loudly
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = picture.components;
  info.in_color_space = picture.inputSpace;
  // The order matters: the defaults depend on in_color_space and choose a stored space themselves,
  // jpeg_set_colorspace then replaces it and sets the Adobe flag to its own choice, and only after
  // that can the flag be overridden. The progressive script comes later still, since it depends on
  // the stored components.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, picture.storedSpace);
  info.write_Adobe_marker = picture.adobeMarker;
  // At quality 100 the quantisation steps are 1, which keeps the loss small enough for the
  // tolerance in ExpectNear.
  jpeg_set_quality(&info, 100, TRUE);
  if (picture.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(picture.width * picture.components));
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < picture.width; ++x) {
      // Halves are rounded down: at 37 by 5 the corner is 18 columns by 2 rows.
      const bool inCorner = x < picture.width / 2 && static_cast<int>(info.next_scanline) < picture.height / 2;
      const std::vector<JSAMPLE>& samples = inCorner ? picture.corner : picture.rest;
      std::copy(samples.begin(), samples.end(), row.begin() + x * picture.components);
    }
    JSAMPROW rowPointer = row.data();
    jpeg_write_scanlines(&info, &rowPointer, 1);
  }
  jpeg_finish_compress(&info);
  // The buffer and its size are final once jpeg_finish_compress has run. The bytes are copied out
  // first, then the buffer is freed here, because destroying the compressor does not release
  // memory from jpeg_mem_dest.
  Bytes bytes(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

Picture RedCornerOnBlue() {
  Picture picture;
  picture.corner = {255, 0, 0};
  picture.rest = {0, 0, 255};
  return picture;
}

// Blue, green, red, alpha of the pixel at (x, y).
std::vector<int> PixelAt(const JpegPixels& image, int x, int y) {
  // Rows follow each other without padding, 4 bytes a pixel: at width 37, pixel (36, 0) starts at
  // byte 144 and (0, 4) at 592.
  const std::size_t at =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

void ExpectNear(const std::vector<int>& actual, const std::vector<int>& expected, const std::string& what) {
  // The sizes must agree before the loop indexes both vectors; the assertion leaves this helper,
  // not the calling test.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 8) << what << " byte " << i;
}

TEST(DecodeJpegTest, DecodesEveryColourModelToTopDownBgra) {
  struct Case {
    const char* name;
    Picture picture;
    std::vector<int> cornerBgra;
    std::vector<int> restBgra;
  };
  Picture gray;
  gray.inputSpace = gray.storedSpace = JCS_GRAYSCALE;
  gray.components = 1;
  gray.corner = {40};
  gray.rest = {200};

  // Adobe-marked CMYK is stored inverted, as Photoshop writes it: red is C=255 M=0 Y=0 K=255.
  Picture adobeCmyk;
  adobeCmyk.inputSpace = adobeCmyk.storedSpace = JCS_CMYK;
  adobeCmyk.components = 4;
  adobeCmyk.corner = {255, 0, 0, 255};
  adobeCmyk.rest = {0, 255, 0, 255};
  Picture ycck = adobeCmyk;
  ycck.storedSpace = JCS_YCCK;
  Picture plainCmyk = adobeCmyk;
  // Without the marker the samples are not inverted, so the same red is C=0 M=255 Y=255 K=0 and
  // the same green C=255 M=0 Y=255 K=0.
  plainCmyk.adobeMarker = false;
  plainCmyk.corner = {0, 255, 255, 0};
  plainCmyk.rest = {255, 0, 255, 0};

  Picture progressive = RedCornerOnBlue();
  progressive.progressive = true;
  Picture wide = RedCornerOnBlue();
  // Neither side is a multiple of the 8-pixel block, so the last blocks are partly filling that
  // must not reach the image.
  wide.width = 37;
  wide.height = 5;

  const Case cases[] = {
      {"colour", RedCornerOnBlue(), {0, 0, 255, 255}, {255, 0, 0, 255}},
      {"progressive colour", progressive, {0, 0, 255, 255}, {255, 0, 0, 255}},
      {"odd size", wide, {0, 0, 255, 255}, {255, 0, 0, 255}},
      {"grayscale", gray, {40, 40, 40, 255}, {200, 200, 200, 255}},
      {"Adobe CMYK", adobeCmyk, {0, 0, 255, 255}, {0, 255, 0, 255}},
      {"YCCK", ycck, {0, 0, 255, 255}, {0, 255, 0, 255}},
      {"CMYK without Adobe marker", plainCmyk, {0, 0, 255, 255}, {0, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    const std::optional<JpegPixels> image = DecodeJpeg(Encode(c.picture));
    ASSERT_TRUE(image.has_value()) << c.name;
    EXPECT_EQ(image->width, c.picture.width) << c.name;
    EXPECT_EQ(image->height, c.picture.height) << c.name;
    ASSERT_EQ(image->pixels.size(), static_cast<std::size_t>(c.picture.width * c.picture.height * 4)) << c.name;
    const int w = c.picture.width;
    const int h = c.picture.height;
    // The top left alone has the corner's colour, so an image upside down or mirrored fails at two
    // of these four points. Red as {0, 0, 255, 255} also fixes the byte order.
    ExpectNear(PixelAt(*image, 0, 0), c.cornerBgra, std::string(c.name) + " top left");
    ExpectNear(PixelAt(*image, w - 1, 0), c.restBgra, std::string(c.name) + " top right");
    ExpectNear(PixelAt(*image, 0, h - 1), c.restBgra, std::string(c.name) + " bottom left");
    ExpectNear(PixelAt(*image, w - 1, h - 1), c.restBgra, std::string(c.name) + " bottom right");
  }
}

// Where the frame header (SOF0) of a baseline file starts.
std::size_t FrameHeaderAt(const Bytes& jpeg) {
  const std::size_t at = jpeg.find("\xFF\xC0", 0, 2);
  EXPECT_NE(at, Bytes::npos);
  return at;
}

TEST(DecodeJpegTest, BrokenInputGivesNoImage) {
  const Bytes good = Encode(RedCornerOnBlue());
  ASSERT_TRUE(DecodeJpeg(good).has_value());
  const std::size_t frame = FrameHeaderAt(good);
  // The 14 bytes are marker 2, length 2, component count 1, two for each of 3 components, and 3
  // closing parameters.
  const std::size_t scanData = good.find("\xFF\xDA", 0, 2) + 14;  // past the scan header of 3 components

  // Overwrites as many bytes as it is given, so the file keeps its length and later offsets stay
  // valid.
  auto patched = [&](std::size_t at, const Bytes& with) {
    Bytes bytes = good;
    bytes.replace(at, with.size(), with);
    return bytes;
  };
  // From the frame marker, precision is at 4, height at 5 and width at 7, so a cut at 6 falls in
  // the middle of the height. The 16 code counts of a Huffman table start 5 bytes after its
  // marker; set to 255 each they claim 4080 codes, more than the 256 a table can hold.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", Bytes()},
      {"not a picture", Bytes("<html>not found</html>")},
      {"start marker only", good.substr(0, 2)},
      {"cut inside the headers", good.substr(0, frame + 6)},
      {"cut inside the picture data", good.substr(0, (scanData + good.size()) / 2)},
      {"end marker missing", good.substr(0, good.size() - 2)},
      {"twelve-bit precision", patched(frame + 4, Bytes("\x0C", 1))},
      {"zero width", patched(frame + 7, Bytes("\x00\x00", 2))},
      {"restart marker in the picture data", patched(scanData + 8, Bytes("\xFF\xD3", 2))},
      {"bogus Huffman table", patched(good.find("\xFF\xC4", 0, 2) + 5, Bytes(16, '\xFF'))},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodeJpeg(c.bytes).has_value()) << c.name;
}

// Warnings about the stream's dressing rather than its picture data, as real encoders and
// editors leave them, still give the whole picture, pixel for pixel.
TEST(DecodeJpegTest, HarmlessWarningsLeaveTheWholePicture) {
  const Bytes good = Encode(RedCornerOnBlue());
  const std::optional<JpegPixels> expected = DecodeJpeg(good);
  ASSERT_TRUE(expected.has_value());
  const std::size_t scan = good.find("\xFF\xDA", 0, 2);
  // A length of 5 takes in the zero that ends the identifier, so the major revision follows at
  // offset 5.
  const std::size_t jfif = good.find("JFIF", 0, 5);
  ASSERT_NE(scan, Bytes::npos);
  ASSERT_NE(jfif, Bytes::npos);

  auto inserted = [&](std::size_t at, const Bytes& bytes) { return Bytes(good).insert(at, bytes); };
  auto patched = [&](std::size_t at, char with) {
    Bytes bytes = good;
    bytes[at] = with;
    return bytes;
  };
  // Offset 12 from the scan marker is the end of the spectral range, 63 in a sequential scan and 0
  // here.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"extraneous bytes before the scan", inserted(scan, Bytes("\x00\x12\x34", 3))},
      {"extraneous bytes before the frame header", inserted(FrameHeaderAt(good), Bytes("junk"))},
      {"unknown JFIF revision", patched(jfif + 5, '\x02')},
      {"sequential scan with odd spectral bounds", patched(scan + 12, '\x00')},
  };
  for (const auto& c : cases) {
    const std::optional<JpegPixels> image = DecodeJpeg(c.bytes);
    // A missing image is reported and passed over, so that the remaining cases still run and the
    // empty optional is never read.
    if (!image) {
      ADD_FAILURE() << c.name << " gave no image";
      continue;
    }
    EXPECT_EQ(image->width, expected->width) << c.name;
    EXPECT_TRUE(image->pixels == expected->pixels) << c.name;
  }
}

TEST(DecodeJpegTest, SizeLimitsAreCheckedFromTheHeader) {
  Picture picture = RedCornerOnBlue();
  picture.width = 40;
  picture.height = 20;
  const Bytes jpeg = Encode(picture);
  // The picture has 40 by 20, that is 800 pixels. Both limits are inclusive, either one alone can
  // refuse, and a side limit of 0 refuses the picture rather than meaning no limit.
  const struct {
    JpegLimits limits;
    bool decodes;
  } cases[] = {
      {{40, 800}, true}, {{39, 800}, false}, {{40, 799}, false}, {{19, 10000}, false}, {{0, 800}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeJpeg(jpeg, c.limits).has_value(), c.decodes)
        << "side " << c.limits.maxSide << " pixels " << c.limits.maxPixels;
  }
}

}  // namespace
}  // namespace pictavo
