// Checks the background and about JPEGs from their bytes: baseline JFIF of the
// promised size that decodes cleanly, in the colour of its season.

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tests/assets/asset_test_support.h"

namespace pictavo::asset_test {
namespace {

// The fields keep their zero defaults when no segment supplies them, so a file without a frame
// header shows as sofCount 0 and not as an error.
struct JpegHeader {
  std::string error;
  bool jfif = false;
  int sofMarker = 0, sofCount = 0, precision = 0, width = 0, height = 0, components = 0;
};

// Walks the marker segments up to the start of the scan.
JpegHeader ReadJpegHeader(const Bytes& file) {
  JpegHeader h;
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) {
    h.error = "no SOI";
    return h;
  }
  // The end marker must be the last two bytes, so a file with anything appended after it fails as
  // well as a cut one.
  if (file[file.size() - 2] != 0xFF || file[file.size() - 1] != 0xD9) {
    h.error = "no EOI at the end";
    return h;
  }
  bool first = true;
  for (std::size_t at = 2; at + 4 <= file.size();) {
    if (file[at] != 0xFF) {
      h.error = "marker expected at " + std::to_string(at);
      return h;
    }
    int marker = file[at + 1];
    // Stepping one byte lets the next FF introduce the marker: in FF FF E0 the second FF pairs
    // with E0.
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    std::size_t length = Be16(file, at + 2);
    // The length counts its own two bytes, so 16 means 14 bytes of JFIF data. The explicit 5 keeps
    // the zero that ends the identifier.
    if (first && marker == 0xE0 && length >= 16) {
      h.jfif = std::string(file.begin() + at + 4, file.begin() + at + 9) == std::string("JFIF\0", 5);
    }
    first = false;
    // C4, CC and C8 lie in the frame header range but mean Huffman tables, arithmetic conditioning
    // and a reserved code.
    bool isSof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (isSof) {
      ++h.sofCount;
      h.sofMarker = marker;
      // Marker and length take four bytes; then come precision, height before width, and the
      // component count.
      h.precision = file.at(at + 4);
      h.height = static_cast<int>(Be16(file, at + 5));
      h.width = static_cast<int>(Be16(file, at + 7));
      h.components = file.at(at + 9);
    }
    // Entropy-coded data follows the scan header and carries no segment lengths to step by.
    if (marker == 0xDA) break;
    // The length leaves out the two marker bytes: a segment at 2 with length 16 puts the next
    // marker at 20.
    at += 2 + length;
  }
  return h;
}

struct DecodedJpeg {
  bool ok = false;
  int width = 0, height = 0, components = 0;
  double meanR = 0, meanG = 0, meanB = 0;
};

// The libjpeg part must stay the first member, because the error handler casts a pointer to it
// back to the whole struct.
struct JumpingErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

DecodedJpeg DecodeJpeg(const Bytes& file) {
  DecodedJpeg out;
  jpeg_decompress_struct info{};
  JumpingErrors errors{};
  // The error manager has to be in place before the decompressor is created, since creation can
  // already report errors through it.
  info.err = jpeg_std_error(&errors.base);
  // libjpeg's own error_exit ends the process, and a replacement must not return to the library,
  // hence the jump.
  errors.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JumpingErrors*>(c->err)->jump, 1); };
  errors.base.output_message = [](j_common_ptr) {};
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return DecodedJpeg{};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.components = info.output_components;
  std::vector<JSAMPLE> row(static_cast<std::size_t>(out.width) * out.components);
  double sums[3] = {0, 0, 0};
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    // A one-component picture adds nothing to the sums, so its means stay 0.
    for (int x = 0; out.components == 3 && x < out.width; ++x)
      for (int c = 0; c < 3; ++c) sums[c] += row[static_cast<std::size_t>(x) * 3 + c];
  }
  jpeg_finish_decompress(&info);
  // libjpeg only warns about a truncated or corrupt scan and fills in grey
  const bool clean = errors.base.num_warnings == 0;
  jpeg_destroy_decompress(&info);
  const double n = static_cast<double>(out.width) * out.height;
  out.meanR = sums[0] / n;
  out.meanG = sums[1] / n;
  out.meanB = sums[2] / n;
  out.ok = clean;
  return out;
}

enum class Tone { Green, Blue, Orange, Snowy };

struct JpegCase {
  const char* file;
  int width, height;
  Tone tone;
};

void PrintTo(const JpegCase& c, std::ostream* os) { *os << c.file; }

class JpegPicture : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegPicture, IsABaselineJfifOfItsSizeAndDecodes) {
  const JpegCase& c = GetParam();
  Bytes file = ReadAsset(c.file);
  JpegHeader h = ReadJpegHeader(file);
  // Stops here on a broken structure, as the fields below would only hold defaults or a partial
  // walk.
  ASSERT_EQ(h.error, "");
  EXPECT_TRUE(h.jfif) << "APP0 JFIF is not the first segment";
  EXPECT_EQ(h.sofCount, 1);
  EXPECT_EQ(h.sofMarker, 0xC0) << "not baseline";
  EXPECT_EQ(h.precision, 8);
  EXPECT_EQ(h.width, c.width);
  EXPECT_EQ(h.height, c.height);
  EXPECT_EQ(h.components, 3);

  // The header walk stops at the scan, so only this decode tests the picture data itself.
  DecodedJpeg d = DecodeJpeg(file);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, c.width);
  EXPECT_EQ(d.height, c.height);
  EXPECT_EQ(d.components, 3);
}

// The picture's overall colour is what the menu promises (and what the frame's
// accent colour is taken from), so a swapped or wrongly drawn file shows here.
TEST_P(JpegPicture, OverallColourFitsItsSeason) {
  const JpegCase& c = GetParam();
  DecodedJpeg d = DecodeJpeg(ReadAsset(c.file));
  ASSERT_TRUE(d.ok);
  SCOPED_TRACE(testing::Message() << "mean " << d.meanR << " " << d.meanG << " " << d.meanB);
  // Means run from 0 to 255. For Green, 100/130/80 passes, while 100/130/95 fails because 130 is
  // not above 95 + 40.
  switch (c.tone) {
    case Tone::Green:
      EXPECT_GT(d.meanG, d.meanR + 20);
      EXPECT_GT(d.meanG, d.meanB + 40);
      break;
    case Tone::Blue:
      EXPECT_GT(d.meanB, d.meanR + 50);
      EXPECT_GT(d.meanB, d.meanG);
      break;
    // The two margins add up: red must lead blue by more than 60, as in 200/150/100.
    case Tone::Orange:
      EXPECT_GT(d.meanR, d.meanG + 30);
      EXPECT_GT(d.meanG, d.meanB + 30);
      break;
    // The darkest channel must be bright and blue at least equal to red, so a warm white such as
    // 250/240/230 fails.
    case Tone::Snowy:
      EXPECT_GT(std::min({d.meanR, d.meanG, d.meanB}), 170);
      EXPECT_GE(d.meanB, d.meanR);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Assets, JpegPicture,
                         ::testing::Values(JpegCase{"spring.jpg", 424, 108, Tone::Green},
                                           JpegCase{"summer.jpg", 478, 137, Tone::Blue},
                                           JpegCase{"autumn.jpg", 600, 179, Tone::Orange},
                                           JpegCase{"winter.jpg", 518, 156, Tone::Snowy},
                                           JpegCase{"about.jpg", 981, 688, Tone::Blue}),
                         CaseNamedAfterFile());

}  // namespace
}  // namespace pictavo::asset_test
