// Checks frame.png from its bytes: a PNG the loader takes, the cells the frame
// painter cuts from, and that each cell shows roughly what it should.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

#include "tests/assets/asset_test_support.h"

namespace pictavo::asset_test {
namespace {

// Result of decoding frame.png, filled by ReadPng and then read by the FramePicture tests through
// one shared instance. A non-empty error says why reading stopped. The header fields hold what
// IHDR said even when the pixels were not decoded, so an unsupported format shows up as empty
// error, filled fields and an empty image. Tests that look at pixels therefore assert the pixel
// count first.
struct Png {
  std::string error;
  std::uint32_t width = 0, height = 0;
  int depth = 0, colourType = 0, compression = 0, filter = 0, interlace = 0;
  Image image;
};

// Predicts a byte from its left (a), upper (b) and upper-left (c) neighbours by taking the one
// nearest to a + b - c. With a=10, b=20, c=12 the estimate is 18, the distances are 8, 2 and 6,
// and b is returned. Ties must go to a, then b, then c, or the decoded row differs from the one
// encoded.
int Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Reads the chunks (checking every CRC), inflates the image data and undoes the
// row filters; only 8-bit RGBA without interlacing is decoded further.
Png ReadPng(const Bytes& file) {
  Png png;
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) {
    png.error = "no PNG signature";
    return png;
  }
  Bytes idat;
  bool sawEnd = false;
  for (std::size_t at = 8; at < file.size() && !sawEnd;) {
    std::uint32_t length = Be32(file, at);
    // The 12 bytes are length, type and CRC, 4 each. This must come before the data pointer is
    // used, since reads through it are not bounds-checked.
    if (at + 12 + length > file.size()) {
      png.error = "chunk runs past the end";
      return png;
    }
    std::string type(file.begin() + at + 4, file.begin() + at + 8);
    const std::uint8_t* data = file.data() + at + 8;
    // The CRC covers the type and the data but not the length field, so it is run over the type
    // first and carried on over the data.
    if (crc32(crc32(0, file.data() + at + 4, 4), data, length) != Be32(file, at + 8 + length)) {
      png.error = "bad CRC in " + type;
      return png;
    }
    if (type == "IHDR") {
      // Copied into Bytes so that a short header throws from at() instead of reading into the next
      // chunk.
      Bytes h(data, data + length);
      png.width = Be32(h, 0);
      png.height = Be32(h, 4);
      png.depth = h.at(8);
      png.colourType = h.at(9);
      png.compression = h.at(10);
      png.filter = h.at(11);
      png.interlace = h.at(12);
    } else if (type == "IDAT") {
      // The compressed stream may be split over several IDAT chunks at any byte, so they are
      // joined before inflating.
      idat.insert(idat.end(), data, data + length);
    } else if (type == "IEND") {
      sawEnd = true;
    }
    at += 12 + length;
  }
  if (!sawEnd) {
    png.error = "no IEND";
    return png;
  }
  // Leaves error empty on purpose of the caller's checks: the header test then reports which field
  // is different.
  if (png.depth != 8 || png.colourType != 6 || png.interlace != 0) return png;

  const std::size_t stride = png.width * 4;
  // Each row is preceded by one filter byte: at 205 by 260 a row is 1 + 820 bytes and the whole is
  // 213460.
  Bytes raw(png.height * (stride + 1));
  uLongf rawSize = raw.size();
  // rawSize goes in as the buffer's capacity and comes back as the bytes written, so both too much
  // and too little data are caught.
  if (uncompress(raw.data(), &rawSize, idat.data(), idat.size()) != Z_OK || rawSize != raw.size()) {
    png.error = "image data does not inflate to the picture's size";
    return png;
  }
  Bytes out(png.height * stride);
  for (std::size_t y = 0; y < png.height; ++y) {
    const std::uint8_t* line = raw.data() + y * (stride + 1);
    std::uint8_t* cur = out.data() + y * stride;
    const std::uint8_t* prev = y ? cur - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // Neighbours come from the output already decoded, 4 bytes back being the same channel of
      // the pixel to the left. Those beyond the left or top edge count as 0.
      int a = i >= 4 ? cur[i - 4] : 0, b = prev ? prev[i] : 0, c = prev && i >= 4 ? prev[i - 4] : 0;
      int x = line[1 + i];
      switch (line[0]) {
        case 0:
          break;
        case 1:
          x += a;
          break;
        case 2:
          x += b;
          break;
        case 3:
          // The sum is taken in int, so 200 and 100 average to 150 rather than wrapping first.
          x += (a + b) / 2;
          break;
        case 4:
          x += Paeth(a, b, c);
          break;
        default:
          png.error = "unknown row filter";
          return png;
      }
      // Filter sums are modulo 256: 200 + 100 is stored as 44.
      cur[i] = static_cast<std::uint8_t>(x);
    }
  }
  // The image is filled only after every row has been decoded, so a failure above leaves it empty.
  png.image.width = static_cast<int>(png.width);
  png.image.height = static_cast<int>(png.height);
  for (std::size_t i = 0; i < out.size(); i += 4) png.image.px.push_back({out[i], out[i + 1], out[i + 2], out[i + 3]});
  return png;
}

// Decodes the picture once for the whole suite; the tests only read it.
class FramePicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { png_ = new Png(ReadPng(ReadAsset("frame.png"))); }
  static void TearDownTestSuite() { delete png_; }
  const Image& Img() const { return png_->image; }
  static Png* png_;
};
Png* FramePicture::png_ = nullptr;

// Top rows of the normal, hot and pressed states, in that order; the tests rely on index 0 being
// normal.
constexpr int kCaptionRows[] = {145, 165, 185};
struct CaptionColumn {
  const char* name;
  int x, w;
};
constexpr CaptionColumn kCaptionColumns[] = {{"help", 0, 27},      {"list", 27, 27},      {"menu", 54, 27},
                                             {"minimize", 81, 27}, {"maximize", 108, 27}, {"restore", 135, 27},
                                             {"close", 162, 40}};

TEST_F(FramePicture, IsA205By260RgbaPngWithoutInterlace) {
  ASSERT_EQ(png_->error, "");
  EXPECT_EQ(png_->width, 205u);
  EXPECT_EQ(png_->height, 260u);
  EXPECT_EQ(png_->depth, 8);
  EXPECT_EQ(png_->colourType, 6);
  EXPECT_EQ(png_->compression, 0);
  EXPECT_EQ(png_->filter, 0);
  EXPECT_EQ(png_->interlace, 0);
  EXPECT_EQ(Img().px.size(), 205u * 260u);
}

TEST_F(FramePicture, IsTransparentOutsideItsCells) {
  ASSERT_EQ(Img().px.size(), 205u * 260u);
  const Box cells[] = {{0, 0, 150, 90},   {180, 0, 20, 26},  {180, 26, 12, 12}, {0, 90, 60, 52},   {60, 90, 60, 52},
                       {120, 90, 60, 52}, {0, 145, 202, 19}, {0, 165, 202, 19}, {0, 185, 202, 19}, {0, 205, 172, 50}};
  int stray = 0;
  for (int y = 0; y < 260; ++y)
    for (int x = 0; x < 205; ++x) {
      bool inCell = std::any_of(std::begin(cells), std::end(cells), [&](const Box& b) { return b.Holds(x, y); });
      if (!inCell && Img().At(x, y).a != 0) {
        // Only the first stray pixel is reported in detail, as a bad picture could have thousands;
        // the total is checked below.
        if (stray++ == 0) ADD_FAILURE() << "first visible pixel outside the cells at " << x << "," << y;
      }
    }
  EXPECT_EQ(stray, 0);
  // and every cell has something in it
  for (const Box& b : cells)
    EXPECT_GT(CountIn(Img(), b, [](const Rgba& p) { return p.a > 0; }), 0) << b.x << "," << b.y;
}

// The gloss and the status slice are stretched over the whole window, so they must
// be uniform across and fall steadily from top to bottom.
TEST_F(FramePicture, GlossAndStatusSliceFadeEvenlyFromTopToBottom) {
  ASSERT_EQ(Img().px.size(), 205u * 260u);
  // Alpha expected in the top row, the range allowed in the bottom row, and the largest drop from
  // one row to the next.
  struct Fade {
    Box box;
    int top, bottomMin, bottomMax, maxStep;
  };
  // The gloss falls from 128 to about 0 in 89 steps, roughly 1.4 each, hence a limit of 2; the
  // status slice falls from 77 to about 18 in 25 steps, roughly 2.4 each, hence 3.
  const Fade fades[] = {{{0, 0, 150, 90}, 128, 0, 3, 2}, {{180, 0, 20, 26}, 77, 17, 19, 3}};
  for (const Fade& f : fades) {
    SCOPED_TRACE(testing::Message() << "cell at " << f.box.x << "," << f.box.y);
    EXPECT_EQ(Img().At(f.box.x, f.box.y).a, f.top);
    int bottom = Img().At(f.box.x, f.box.y + f.box.h - 1).a;
    EXPECT_GE(bottom, f.bottomMin);
    EXPECT_LE(bottom, f.bottomMax);
    for (int y = f.box.y; y < f.box.y + f.box.h; ++y) {
      const Rgba& first = Img().At(f.box.x, y);
      for (int x = f.box.x; x < f.box.x + f.box.w; ++x) {
        const Rgba& p = Img().At(x, y);
        ASSERT_EQ(p.a, first.a) << "not uniform across at " << x << "," << y;
        // Colour is checked only where something is visible.
        if (p.a) ASSERT_TRUE(IsWhite(p)) << x << "," << y;
      }
      if (y > f.box.y) {
        int step = Img().At(f.box.x, y - 1).a - first.a;
        ASSERT_GE(step, 0) << "alpha rises at row " << y;
        ASSERT_LE(step, f.maxStep) << "uneven fall at row " << y;
      }
    }
  }
}

TEST_F(FramePicture, SizeGripIsParallelBlackLinesRisingToTheRight) {
  ASSERT_EQ(Img().px.size(), 205u * 260u);
  const Box grip{180, 26, 12, 12};
  // Takes coordinates within the grip. Callers keep them in 0 to 11, since a larger x would read a
  // neighbouring cell.
  auto lit = [&](int x, int y) { return Img().At(grip.x + x, grip.y + y).a != 0; };
  int litCount = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const Rgba& p = Img().At(grip.x + x, grip.y + y);
      if (p.a == 0) continue;
      ++litCount;
      EXPECT_EQ(p.a, 153) << x << "," << y;
      EXPECT_EQ(p.r + p.g + p.b, 0) << x << "," << y;
      // a line rising to the right goes on up-right and down-left of each lit pixel
      if (x + 1 < 12 && y > 0) EXPECT_TRUE(lit(x + 1, y - 1)) << x << "," << y;
      if (x > 0 && y + 1 < 12) EXPECT_TRUE(lit(x - 1, y + 1)) << x << "," << y;
    }
  // more than one line: two lit pixels in the bottom row with a gap between them
  int firstLit = -1, gaps = 0;
  for (int x = 0; x < 12; ++x)
    if (lit(x, 11)) {
      // Counts a lit pixel that follows an unlit one after an earlier lit pixel: with 0, 1 and 4
      // lit, only 4 counts. firstLit is set after this test, so x - 1 is never below 0 here.
      if (firstLit >= 0 && !lit(x - 1, 11)) ++gaps;
      if (firstLit < 0) firstLit = x;
    }
  EXPECT_GE(gaps, 1);
  // A single one-pixel diagonal has at most 12 pixels in a 12 by 12 cell.
  EXPECT_GT(litCount, 12);
}

TEST_F(FramePicture, EdgeIsAnOutlineAndTabBackgroundsAreFilledOutlines) {
  ASSERT_EQ(Img().px.size(), 205u * 260u);
  for (int x0 : {0, 60, 120}) {
    SCOPED_TRACE(testing::Message() << "cell at x " << x0);
    const int midX = x0 + 30, midY = 116;
    for (auto [x, y] : {std::pair{midX, 90}, {midX, 141}, {x0, midY}, {x0 + 59, midY}})
      EXPECT_GT(Img().At(x, y).a, 40) << "outline missing at " << x << "," << y;
    // rounded: the corner pixel is fainter than the straight edge
    EXPECT_LT(Img().At(x0, 90).a, Img().At(midX, 90).a);
    EXPECT_LT(Img().At(x0 + 59, 141).a, Img().At(midX, 141).a);
  }
  // the frame edge is empty inside
  EXPECT_EQ(CountIn(Img(), {2, 92, 56, 48}, [](const Rgba& p) { return p.a != 0; }), 0);
  // the tabs are filled, brightest at the top
  for (int x0 : {60, 120}) {
    // Rows 91 and 140 lie just inside the outline rows 90 and 141, so the fill is measured and not
    // the edge.
    int top = Img().At(x0 + 30, 91).a, bottom = Img().At(x0 + 30, 140).a;
    EXPECT_NEAR(top, 128, 3) << x0;
    EXPECT_GT(bottom, 0) << x0;
    EXPECT_LT(bottom, 64) << x0;
  }
}

TEST_F(FramePicture, CaptionCellsHaveOutlinesGlyphsAndStates) {
  ASSERT_EQ(Img().px.size(), 205u * 260u);
  for (int row = 0; row < 3; ++row) {
    const int y0 = kCaptionRows[row];
    for (const CaptionColumn& col : kCaptionColumns) {
      SCOPED_TRACE(testing::Message() << col.name << " in row " << y0);
      const Rgba& edge = Img().At(col.x + col.w / 2, y0);
      EXPECT_GT(edge.a, 0) << "no outline";
      EXPECT_LT(Img().At(col.x, y0).a, Img().At(col.x + 5, y0).a + 1) << "corner not rounded";
      // a solid white glyph in the middle of the cell
      Box middle{col.x + 4, y0 + 3, col.w - 8, 13};
      // The alpha limit keeps translucent white shine from counting as glyph.
      EXPECT_GT(CountIn(Img(), middle, [](const Rgba& p) { return IsWhite(p) && p.a >= 220; }), 6);
      // the close button sits on red when hot or pressed; nothing else is red
      const Rgba& ground = Img().At(col.x + 4, y0 + 9);
      bool red = IsRed(ground) && ground.a >= 200;
      EXPECT_EQ(red, std::string(col.name) == "close" && row > 0);
    }
  }
  // hot and pressed look different from normal and from each other
  for (const CaptionColumn& col : kCaptionColumns) {
    // The same spot is sampled in all three states, 9 rows below each cell's top.
    const Rgba& normal = Img().At(col.x + 3, 145 + 9);
    const Rgba& hot = Img().At(col.x + 3, 165 + 9);
    const Rgba& pressed = Img().At(col.x + 3, 185 + 9);
    EXPECT_GT(hot.a, normal.a) << col.name;
    EXPECT_TRUE(pressed.a != hot.a || pressed.r != hot.r) << col.name;
  }
}

}  // namespace
}  // namespace pictavo::asset_test
