// Checks the pictures, icons and skin data in assets/ from their bytes: the
// formats the loaders rely on, the cell layout the painters cut from, and that
// each picture shows roughly what it should.

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace pictavo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The root comes from PICTAVO_SOURCE_DIR, or is the current directory when that is not set. A file
// that cannot be opened gives an empty vector rather than an error, so the tests check the size or
// the parser's error first.
Bytes ReadAsset(const std::string& name) {
  const char* root = std::getenv("PICTAVO_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/assets/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bounds-checked readers: a short file fails the test instead of reading past the end.
std::uint32_t Le16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
// The low half comes first: bytes 28 00 00 00 (hex) give 40. Le16 already returns an unsigned
// 32-bit value, so shifting the high half by 16 cannot run into a sign bit.
std::uint32_t Le32(const Bytes& b, std::size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
// Needed for bitmap heights, where the sign tells the row order.
std::int32_t LeSigned32(const Bytes& b, std::size_t at) { return static_cast<std::int32_t>(Le32(b, at)); }
std::uint32_t Be16(const Bytes& b, std::size_t at) { return b.at(at) << 8 | b.at(at + 1); }
// PNG and JPEG store the high byte first: 00 00 00 CD (hex) gives 205.
std::uint32_t Be32(const Bytes& b, std::size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
};

// Decoded pixels in rows from the top, whatever order the file uses. At() finds (x, y) at y *
// width + x and checks that index against the whole array, not x against the width: in a picture
// 205 wide, x = 205 in row 0 would read the first pixel of row 1. Callers keep x inside the row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> px;
  const Rgba& At(int x, int y) const { return px.at(static_cast<std::size_t>(y) * width + x); }
};

// The right and bottom edges are exclusive: {180, 26, 12, 12} holds x 180 to 191 and y 26 to 37.
struct Box {
  int x, y, w, h;
  bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// These colour tests ignore alpha, so callers that care about visibility check it themselves. The
// margins between channels let shades and antialiased pixels pass; IsKey alone wants an exact
// match, because a colour one step away from the key is an ordinary colour.
bool IsWhite(const Rgba& p) { return p.r >= 240 && p.g >= 240 && p.b >= 240; }
bool IsGreen(const Rgba& p) { return p.g > p.r + 50 && p.g > p.b + 30; }
bool IsRed(const Rgba& p) { return p.r > 140 && p.g < 100 && p.b < 100; }
bool IsBlue(const Rgba& p) { return p.b > p.r + 40; }
bool IsKey(const Rgba& p) { return p.r == 255 && p.g == 0 && p.b == 255; }

// The box has to lie inside the image. Pred gets one pixel without its position, so tests that
// depend on the place loop for themselves.
template <typename Pred>
int CountIn(const Image& img, Box box, Pred pred) {
  int n = 0;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x)
      if (pred(img.At(x, y))) ++n;
  return n;
}

// --- PNG ---------------------------------------------------------------------------

struct Png {
  // Empty when the chunks could be read, which does not yet mean that there are pixels: another
  // depth, colour type or interlacing leaves error and image both empty. Tests therefore check
  // px.size() as well.
  std::string error;
  std::uint32_t width = 0, height = 0;
  int depth = 0, colourType = 0, compression = 0, filter = 0, interlace = 0;
  Image image;
};

// The PNG predictor: whichever of left, above and upper-left lies nearest to a + b - c, with ties
// going to a, then b. For a = 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0,
// and c wins.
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
    // A chunk is 12 bytes plus its data: length, type and CRC of 4 bytes each. This check has to
    // come before the pointers below are formed, since they are read without bounds checks.
    if (at + 12 + length > file.size()) {
      png.error = "chunk runs past the end";
      return png;
    }
    std::string type(file.begin() + at + 4, file.begin() + at + 8);
    const std::uint8_t* data = file.data() + at + 8;
    // The CRC covers the type and the data but not the length field, so the running value from the
    // type is carried on into the data.
    if (crc32(crc32(0, file.data() + at + 4, 4), data, length) != Be32(file, at + 8 + length)) {
      png.error = "bad CRC in " + type;
      return png;
    }
    if (type == "IHDR") {
      // Copied into a vector so that at() catches an IHDR shorter than 13 bytes.
      Bytes h(data, data + length);
      png.width = Be32(h, 0);
      png.height = Be32(h, 4);
      png.depth = h.at(8);
      png.colourType = h.at(9);
      png.compression = h.at(10);
      png.filter = h.at(11);
      png.interlace = h.at(12);
    } else if (type == "IDAT") {
      // One zlib stream may be split over several IDAT chunks at arbitrary places, so the pieces
      // are joined in file order and inflated together.
      idat.insert(idat.end(), data, data + length);
    } else if (type == "IEND") {
      sawEnd = true;
    }
    // Chunk types not handled above are passed over, though their CRC has been checked by now.
    at += 12 + length;
  }
  if (!sawEnd) {
    png.error = "no IEND";
    return png;
  }
  // The header fields stay filled in here, so the format test can say which of them is wrong.
  if (png.depth != 8 || png.colourType != 6 || png.interlace != 0) return png;

  const std::size_t stride = png.width * 4;
  // Every row starts with one filter byte. At 205 by 260 the stride is 820, so the inflated data
  // must be 260 * 821 = 213460 bytes.
  Bytes raw(png.height * (stride + 1));
  uLongf rawSize = raw.size();
  // Both conditions are needed: data that is too long makes uncompress fail, while data that is
  // too short can succeed with a smaller rawSize.
  if (uncompress(raw.data(), &rawSize, idat.data(), idat.size()) != Z_OK || rawSize != raw.size()) {
    png.error = "image data does not inflate to the picture's size";
    return png;
  }
  Bytes out(png.height * stride);
  for (std::size_t y = 0; y < png.height; ++y) {
    const std::uint8_t* line = raw.data() + y * (stride + 1);
    std::uint8_t* cur = out.data() + y * stride;
    // Filters refer to rows already restored, so prev points into out and not into raw, and rows
    // must be handled from top to bottom.
    const std::uint8_t* prev = y ? cur - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // a is the same channel one pixel to the left, b the one above and c the one above a.
      // Neighbours outside the picture count as 0.
      int a = i >= 4 ? cur[i - 4] : 0, b = prev ? prev[i] : 0, c = prev && i >= 4 ? prev[i - 4] : 0;
      int x = line[1 + i];
      switch (line[0]) {
        case 0: break;
        case 1: x += a; break;
        case 2: x += b; break;
        case 3: x += (a + b) / 2; break;
        case 4: x += Paeth(a, b, c); break;
        default: png.error = "unknown row filter"; return png;
      }
      // The sum wraps modulo 256, as the format requires: 200 + 100 is stored as 44.
      cur[i] = static_cast<std::uint8_t>(x);
    }
  }
  png.image.width = static_cast<int>(png.width);
  png.image.height = static_cast<int>(png.height);
  for (std::size_t i = 0; i < out.size(); i += 4) png.image.px.push_back({out[i], out[i + 1], out[i + 2], out[i + 3]});
  return png;
}

// The picture is read and decoded once for the suite and shared by its tests, which just read it.
// Tests that look at pixels first assert the pixel count, because a failed decode leaves the image
// empty.
class FramePicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { png_ = new Png(ReadPng(ReadAsset("frame.png"))); }
  static void TearDownTestSuite() { delete png_; }
  const Image& Img() const { return png_->image; }
  static Png* png_;
};
Png* FramePicture::png_ = nullptr;

// Top edges of the normal, hot and pressed rows, in this order; the caption test relies on index 0
// being the normal one. The cells are 19 high, which leaves one empty row between them.
constexpr int kCaptionRows[] = {145, 165, 185};
struct CaptionColumn {
  const char* name;
  int x, w;
};
// Columns join without gaps: six of 27 and one of 40 make 202, the width of the caption rows in
// the transparency test.
constexpr CaptionColumn kCaptionColumns[] = {{"help", 0, 27},      {"list", 27, 27},     {"menu", 54, 27},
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
  // Shows that the pixels were really decoded, as a header that fits does not prove it.
  EXPECT_EQ(Img().px.size(), 205u * 260u);
}

TEST_F(FramePicture, IsTransparentOutsideItsCells) {
  ASSERT_EQ(Img().px.size(), 205u * 260u);
  // The cells as x, y, width and height. Changing the picture's layout means changing this list,
  // or the moved part is reported as stray.
  const Box cells[] = {{0, 0, 150, 90},   {180, 0, 20, 26},   {180, 26, 12, 12}, {0, 90, 60, 52},
                       {60, 90, 60, 52},  {120, 90, 60, 52},  {0, 145, 202, 19}, {0, 165, 202, 19},
                       {0, 185, 202, 19}, {0, 205, 172, 50}};
  int stray = 0;
  for (int y = 0; y < 260; ++y)
    for (int x = 0; x < 205; ++x) {
      bool inCell = std::any_of(std::begin(cells), std::end(cells), [&](const Box& b) { return b.Holds(x, y); });
      if (!inCell && Img().At(x, y).a != 0) {
        // Just the first stray pixel is reported by position; the check after the loop gives the
        // total, so a shifted cell does not flood the log.
        if (stray++ == 0) ADD_FAILURE() << "first visible pixel outside the cells at " << x << "," << y;
      }
    }
  EXPECT_EQ(stray, 0);
  // and every cell has something in it
  for (const Box& b : cells) EXPECT_GT(CountIn(Img(), b, [](const Rgba& p) { return p.a > 0; }), 0) << b.x << "," << b.y;
}

// The gloss and the status slice are stretched over the whole window, so they must
// be uniform across and fall steadily from top to bottom.
TEST_F(FramePicture, GlossAndStatusSliceFadeEvenlyFromTopToBottom) {
  ASSERT_EQ(Img().px.size(), 205u * 260u);
  // The top alpha must match exactly, the bottom one may lie in a range, and maxStep is the
  // largest drop allowed from one row to the next.
  struct Fade {
    Box box;
    int top, bottomMin, bottomMax, maxStep;
  };
  // The step limits sit just above the average slope. The gloss falls about 128 over 89 steps,
  // roughly 1.4 a row, against a limit of 2; the status slice falls about 59 over 25 steps,
  // roughly 2.4, against 3.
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
        // The colour of a fully transparent pixel cannot be seen, so it is not checked.
        if (p.a) ASSERT_TRUE(IsWhite(p)) << x << "," << y;
      }
      if (y > f.box.y) {
        // Comparing the first column is enough, since the loop above has shown the row to be
        // uniform. A positive step means that alpha falls.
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
  // Takes coordinates within the grip, 0 to 11; the edge checks below keep neighbours from
  // reaching outside it.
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
      // Counts a lit pixel that follows an unlit one, except for the first run. With x = 0, 1, 4
      // and 5 lit, the count goes up once, at x = 4. Since firstLit is already set, x - 1 cannot
      // be negative here.
      if (firstLit >= 0 && !lit(x - 1, 11)) ++gaps;
      if (firstLit < 0) firstLit = x;
    }
  EXPECT_GE(gaps, 1);
  // A diagonal one pixel wide has at most 12 pixels in a 12 by 12 cell, so more than that needs a
  // second or a thicker line.
  EXPECT_GT(litCount, 12);
}

TEST_F(FramePicture, EdgeIsAnOutlineAndTabBackgroundsAreFilledOutlines) {
  ASSERT_EQ(Img().px.size(), 205u * 260u);
  // The left edges of the frame edge cell and the two tab cells, each 60 by 52 and starting at y =
  // 90.
  for (int x0 : {0, 60, 120}) {
    SCOPED_TRACE(testing::Message() << "cell at x " << x0);
    const int midX = x0 + 30, midY = 116;
    // One point near the middle of each side: top row 90, bottom row 90 + 51 = 141, left column x0
    // and right column x0 + 59. The middles stay clear of the rounded corners.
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
    // Rows 91 and 140 lie one pixel inside the outline, so the fill is measured and not the
    // border.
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
      // Asking for alpha 220 or more keeps a faint white gloss from passing as the glyph, and the
      // box leaves out the cell's outline.
      EXPECT_GT(CountIn(Img(), middle, [](const Rgba& p) { return IsWhite(p) && p.a >= 220; }), 6);
      // the close button sits on red when hot or pressed; nothing else is red
      const Rgba& ground = Img().At(col.x + 4, y0 + 9);
      bool red = IsRed(ground) && ground.a >= 200;
      // Works in both directions: the close cell must be red in rows 1 and 2, and the normal close
      // cell and the other buttons must not be.
      EXPECT_EQ(red, std::string(col.name) == "close" && row > 0);
    }
  }
  // hot and pressed look different from normal and from each other
  for (const CaptionColumn& col : kCaptionColumns) {
    // Three pixels from the left is outside the box searched for the glyph, so the three states
    // are compared by their background.
    const Rgba& normal = Img().At(col.x + 3, 145 + 9);
    const Rgba& hot = Img().At(col.x + 3, 165 + 9);
    const Rgba& pressed = Img().At(col.x + 3, 185 + 9);
    EXPECT_GT(hot.a, normal.a) << col.name;
    // Either a change of alpha or a change of red will do, as pressed may be shown by strength or
    // by shade.
    EXPECT_TRUE(pressed.a != hot.a || pressed.r != hot.r) << col.name;
  }
}

// --- BMP ---------------------------------------------------------------------------------

Image ReadBmp24(const Bytes& file) {
  // Pixel data is taken to start at byte 54, with 24 bits a pixel and a positive height. Nothing
  // here checks this; the header test below does so for controls.bmp. A file that is too short
  // throws from at().
  Image img;
  img.width = LeSigned32(file, 18);
  img.height = LeSigned32(file, 22);
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and become 16, while 160
  // pixels take 480 and need no padding.
  const std::size_t stride = (static_cast<std::size_t>(img.width) * 3 + 3) & ~std::size_t{3};
  for (int y = 0; y < img.height; ++y) {
    // The top row is stored last: for 55 rows of 480 bytes, y = 0 starts at 54 + 54 * 480 = 25974.
    std::size_t row = 54 + static_cast<std::size_t>(img.height - 1 - y) * stride;  // bottom-up
    for (int x = 0; x < img.width; ++x) {
      std::size_t at = row + static_cast<std::size_t>(x) * 3;
      // The file stores blue, green, red. There is no alpha, so each pixel is set opaque.
      img.px.push_back({file.at(at + 2), file.at(at + 1), file.at(at), 255});
    }
  }
  return img;
}

TEST(ControlPicture, HeadersDescribeA160By55BottomUp24BitBitmap) {
  Bytes file = ReadAsset("controls.bmp");
  // 54 header bytes plus 55 rows of 480 make 26454. This check is fatal because file[0] and
  // file[1] below are read without bounds checks.
  ASSERT_EQ(file.size(), 26454u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(Le32(file, 2), 26454u);
  EXPECT_EQ(Le32(file, 6), 0u);
  // The pixels start right after the 14-byte file header and the 40-byte info header, which is the
  // offset ReadBmp24 takes for granted.
  EXPECT_EQ(Le32(file, 10), 54u);
  EXPECT_EQ(Le32(file, 14), 40u);
  EXPECT_EQ(LeSigned32(file, 18), 160);
  EXPECT_EQ(LeSigned32(file, 22), 55);  // positive: bottom-up
  EXPECT_EQ(Le16(file, 26), 1u);
  EXPECT_EQ(Le16(file, 28), 24u);
  EXPECT_EQ(Le32(file, 30), 0u);  // BI_RGB
  EXPECT_EQ(Le32(file, 46), 0u);  // no colour table
}

TEST(ControlPicture, KeyColourSurroundsTheCells) {
  Bytes file = ReadAsset("controls.bmp");
  ASSERT_EQ(file.size(), 26454u);
  Image img = ReadBmp24(file);
  // Four faces of 40 by 23 in the top strip, then eight check boxes and eight radio buttons of 15
  // by 15. Rows 23 and 24, and the area right of x = 119 below them, have to be key colour.
  const Box cells[] = {{0, 0, 160, 23}, {0, 25, 120, 15}, {0, 40, 120, 15}};
  for (int y = 0; y < 55; ++y)
    for (int x = 0; x < 160; ++x) {
      bool inCell = std::any_of(std::begin(cells), std::end(cells), [&](const Box& b) { return b.Holds(x, y); });
      if (!inCell) ASSERT_TRUE(IsKey(img.At(x, y))) << x << "," << y;
    }
  // the middle of every cell is drawn, not key
  for (int n = 0; n < 4; ++n) EXPECT_FALSE(IsKey(img.At(40 * n + 20, 11))) << "face " << n;
  // 15 * n + 7 is the middle column of cell n; 32 and 47 are the middle rows of the strips that
  // start at 25 and 40.
  for (int n = 0; n < 8; ++n) {
    EXPECT_FALSE(IsKey(img.At(15 * n + 7, 32))) << "check box " << n;
    EXPECT_FALSE(IsKey(img.At(15 * n + 7, 47))) << "radio " << n;
  }
  // push-button faces are copied whole, so none of their pixels may be key
  EXPECT_EQ(CountIn(img, {0, 0, 160, 23}, IsKey), 0);
}

TEST(ControlPicture, CellsShowTheirStates) {
  Bytes file = ReadAsset("controls.bmp");
  ASSERT_EQ(file.size(), 26454u);
  Image img = ReadBmp24(file);
  // faces: normal and disabled pale grey-white, hot and pressed light blue, pressed darker
  auto centre = [&](int n) { return img.At(40 * n + 20, 11); };
  // Faces run normal, hot, pressed, disabled, so 0 and 3 are the pale ones, and 1 and 2 the blue
  // ones checked next.
  for (int n : {0, 3}) {
    EXPECT_GE(std::min({centre(n).r, centre(n).g, centre(n).b}), 200) << n;
    EXPECT_LE(std::abs(centre(n).r - centre(n).b), 12) << n;
  }
  for (int n : {1, 2}) EXPECT_GT(centre(n).b, centre(n).r + 15) << n;
  EXPECT_LT(centre(2).r + centre(2).g, centre(1).r + centre(1).g);
  // Columns 41 to 78 lie one pixel inside the hot face, which spans 40 to 79, so a neighbouring
  // face cannot supply the blue.
  EXPECT_GT(CountIn(img, {41, 0, 38, 23}, IsBlue), 0) << "hot face has no blue outline";

  // Dark enough to stand out from a pale ground, with the three channels close together.
  auto grey = [](const Rgba& p) {
    return p.r < 190 && std::abs(p.r - p.g) < 12 && std::abs(p.g - p.b) < 12 && !IsKey(p);
  };
  for (int y0 : {25, 40}) {
    for (int n = 0; n < 8; ++n) {
      SCOPED_TRACE(testing::Message() << (y0 == 25 ? "check box " : "radio ") << n);
      // Skips 3 pixels on each side of the 15 by 15 cell, so that the mark is searched without the
      // outer part of the box or ring.
      Box inner{15 * n + 3, y0 + 3, 9, 9};
      int green = CountIn(img, inner, IsGreen);
      // Cells 0 to 3 are the unmarked states and 4 to 7 the marked ones; the last of these is the
      // disabled one, whose mark must be grey.
      if (n < 4) {
        EXPECT_EQ(green, 0) << "unchecked cell shows a mark";
      } else if (n < 7) {
        EXPECT_GT(green, 4) << "checked cell has no green mark";
      } else {
        EXPECT_EQ(green, 0) << "disabled mark is not grey";
        EXPECT_GT(CountIn(img, inner, grey), 4);
      }
    }
  }
}

// --- icons ----------------------------------------------------------------------------------

struct IconEntry {
  // Taken from the directory as stored, not from the image block. The directory test compares the
  // two, and DecodeIconImage relies on them agreeing.
  int width, height, colours, planes, bpp;
  std::uint32_t size, offset;
};

struct IconCase {
  const char* file;
  std::size_t totalBytes;
  std::vector<std::pair<int, int>> sizesAndDepths;  // width (= height), bits per pixel
};

// Decodes one image block: the XOR bitmap and, for alpha, either its own alpha
// channel (32 bpp) or the AND mask (1 = transparent).
Image DecodeIconImage(const Bytes& file, const IconEntry& e) {
  Image img;
  img.width = e.width;
  img.height = e.height;
  // The pixels follow the block's 40-byte header directly, as there is no colour table at 24 or 32
  // bits a pixel, the depths this decoder handles.
  const std::size_t base = e.offset + 40;
  const std::size_t xorStride = (static_cast<std::size_t>(e.width) * e.bpp / 8 + 3) & ~std::size_t{3};
  // One bit a pixel, with rows padded to 32 bits: widths 16 and 32 both take 4 bytes a row.
  const std::size_t andStride = ((static_cast<std::size_t>(e.width) + 31) / 32) * 4;
  const std::size_t andBase = base + xorStride * e.height;
  for (int y = 0; y < e.height; ++y) {
    // Both bitmaps are stored bottom-up, so the same file row serves the colours and the mask.
    std::size_t row = static_cast<std::size_t>(e.height - 1 - y);
    for (int x = 0; x < e.width; ++x) {
      std::size_t at = base + row * xorStride + static_cast<std::size_t>(x) * (e.bpp / 8);
      // The leftmost pixel is the highest bit: x = 10 is found in byte 1 with the bit 0x80 >> 2 =
      // 0x20.
      bool masked = file.at(andBase + row * andStride + x / 8) & (0x80 >> (x % 8));
      int alpha = e.bpp == 32 ? file.at(at + 3) : (masked ? 0 : 255);
      img.px.push_back({file.at(at + 2), file.at(at + 1), file.at(at), alpha});
    }
  }
  return img;
}

std::vector<IconEntry> ReadIconDirectory(const Bytes& file) {
  std::vector<IconEntry> entries;
  for (std::uint32_t i = 0; i < Le16(file, 4); ++i) {
    // A 6-byte header, with the count at byte 4, is followed by entries of 16 bytes, so entry 1
    // starts at 22. A count larger than the file can hold ends in an exception from at().
    std::size_t at = 6 + 16 * i;
    entries.push_back({file.at(at), file.at(at + 1), file.at(at + 2), static_cast<int>(Le16(file, at + 4)),
                       static_cast<int>(Le16(file, at + 6)), Le32(file, at + 8), Le32(file, at + 12)});
  }
  return entries;
}

// GoogleTest finds this by argument lookup and shows the file name for a failing case instead of
// the raw bytes of the struct.
void PrintTo(const IconCase& c, std::ostream* os) { *os << c.file; }

class IconFile : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconFile, DirectoryAndImageBlocksAgree) {
  const IconCase& c = GetParam();
  Bytes file = ReadAsset(c.file);
  ASSERT_EQ(file.size(), c.totalBytes);
  EXPECT_EQ(Le16(file, 0), 0u);
  EXPECT_EQ(Le16(file, 2), 1u);  // icon, not cursor
  std::vector<IconEntry> entries = ReadIconDirectory(file);
  ASSERT_EQ(entries.size(), c.sizesAndDepths.size());
  // The first block has to start right behind the directory: at 22 with one entry, at 38 with two.
  std::size_t expectedOffset = 6 + 16 * entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IconEntry& e = entries[i];
    SCOPED_TRACE(testing::Message() << "entry " << i);
    EXPECT_EQ(e.width, c.sizesAndDepths[i].first);
    EXPECT_EQ(e.height, c.sizesAndDepths[i].first);
    EXPECT_EQ(e.bpp, c.sizesAndDepths[i].second);
    EXPECT_EQ(e.colours, 0);
    EXPECT_EQ(e.planes, 1);
    // blocks follow each other with no gap, the last one ending the file
    EXPECT_EQ(e.offset, expectedOffset);
    expectedOffset += e.size;
    // Fatal, because the header fields of the block are read next.
    ASSERT_LE(static_cast<std::size_t>(e.offset) + e.size, file.size());
    // the block: BITMAPINFOHEADER with double height, XOR rows and AND rows, each padded to 4 bytes
    EXPECT_EQ(Le32(file, e.offset), 40u);
    EXPECT_EQ(LeSigned32(file, e.offset + 4), e.width);
    // The stored height counts the colour rows and the mask rows together, so a 32-pixel icon says
    // 64.
    EXPECT_EQ(LeSigned32(file, e.offset + 8), 2 * e.height);
    EXPECT_EQ(Le16(file, e.offset + 12), 1u);
    EXPECT_EQ(static_cast<int>(Le16(file, e.offset + 14)), e.bpp);
    EXPECT_EQ(Le32(file, e.offset + 16), 0u);
    std::size_t xorBytes = ((static_cast<std::size_t>(e.width) * e.bpp / 8 + 3) & ~std::size_t{3}) * e.height;
    std::size_t andBytes = ((static_cast<std::size_t>(e.width) + 31) / 32) * 4 * e.height;
    // For 32 by 32 at 32 bits this is 40 + 4096 + 128 = 4264; with the 22 bytes of header and
    // directory it makes the 4286 expected for the file.
    EXPECT_EQ(e.size, 40 + xorBytes + andBytes);
  }
  // Catches bytes left over behind the last block, which the checks inside the loop would not see.
  EXPECT_EQ(expectedOffset, file.size());
}

INSTANTIATE_TEST_SUITE_P(Assets, IconFile,
                         ::testing::Values(IconCase{"default_page.ico", 4286, {{32, 32}}},
                                           IconCase{"page.ico", 4286, {{32, 32}}},
                                           IconCase{"tray.ico", 4150, {{16, 24}, {32, 24}}}),
                         [](const auto& info) {
                           // Test names may not contain a dot, so the extension is cut off. The
                           // remaining names must differ from each other within the suite.
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

TEST(IconPictures, DefaultPageIsAWhiteSheetWithAFoldedCorner) {
  Bytes file = ReadAsset("default_page.ico");
  ASSERT_EQ(file.size(), 4286u);
  Image img = DecodeIconImage(file, ReadIconDirectory(file).at(0));
  EXPECT_EQ(img.At(0, 0).a, 0);
  EXPECT_EQ(img.At(31, 0).a, 0);
  // Three points on the sheet, near its middle, top and bottom, that have to be opaque white.
  for (auto [x, y] : {std::pair{16, 16}, {9, 4}, {10, 27}}) {
    EXPECT_EQ(img.At(x, y).a, 255) << x << "," << y;
    EXPECT_TRUE(IsWhite(img.At(x, y))) << x << "," << y;
  }
  EXPECT_EQ(img.At(26, 3).a, 0) << "the top-right corner is not cut away";
  const Rgba& fold = img.At(22, 7);
  EXPECT_EQ(fold.a, 255);
  EXPECT_FALSE(IsWhite(fold)) << "the fold is not shaded";
  // partly transparent edge pixels: the alpha channel is really used
  EXPECT_GT(CountIn(img, {0, 0, 32, 32}, [](const Rgba& p) { return p.a > 0 && p.a < 255; }), 0);
}

// The page icon and both tray images show the same card: blue, a white portrait in
// the middle, transparent corners.
TEST(IconPictures, PageAndTrayShowABlueCardWithAPortrait) {
  struct Case {
    const char* file;
    std::size_t entry;
  };
  // The tray file is checked at both of its sizes, since each is a separate drawing in the file.
  for (const Case& c : {Case{"page.ico", 0}, Case{"tray.ico", 0}, Case{"tray.ico", 1}}) {
    Bytes file = ReadAsset(c.file);
    ASSERT_FALSE(file.empty()) << c.file;
    IconEntry e = ReadIconDirectory(file).at(c.entry);
    Image img = DecodeIconImage(file, e);
    SCOPED_TRACE(testing::Message() << c.file << " entry " << c.entry);
    const int s = e.width;
    EXPECT_EQ(img.At(0, 0).a, 0);
    EXPECT_EQ(img.At(s - 1, s - 1).a, 0);
    // Positions are given in 32nds of the size, so that one test fits both sizes: the head is
    // sampled at (16, 13) in a 32-pixel icon and at (8, 6) in a 16-pixel one.
    const Rgba& head = img.At(s / 2, s * 13 / 32);
    EXPECT_EQ(head.a, 255);
    EXPECT_TRUE(IsWhite(head));
    // Near the left edge at half height, beside the portrait: (5, 16) at 32 pixels and (2, 8) at
    // 16.
    const Rgba& card = img.At(s * 5 / 32, s / 2);
    EXPECT_EQ(card.a, 255);
    EXPECT_TRUE(IsBlue(card));
    if (e.bpp == 24) {
      // masked pixels must be black, or XOR would change the screen under the icon
      EXPECT_EQ(CountIn(img, {0, 0, s, s}, [](const Rgba& p) { return p.a == 0 && p.r + p.g + p.b != 0; }), 0);
    }
  }
}

// --- JPEG ----------------------------------------------------------------------------------

struct JpegHeader {
  std::string error;
  bool jfif = false;
  // sofCount shows whether the file has exactly one frame header; the other values come from the
  // last one found.
  int sofMarker = 0, sofCount = 0, precision = 0, width = 0, height = 0, components = 0;
};

// Walks the marker segments up to the start of the scan.
JpegHeader ReadJpegHeader(const Bytes& file) {
  JpegHeader h;
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) {
    h.error = "no SOI";
    return h;
  }
  // A file cut off at the end still has a good header, so the end marker is checked before the
  // walk.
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
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    std::size_t length = Be16(file, at + 2);
    // JFIF requires its APP0 segment directly after SOI, so a later one does not count. The length
    // check makes sure that the segment is large enough for the identifier.
    if (first && marker == 0xE0 && length >= 16) {
      // The length of 5 is given so that the closing zero byte is compared too; a plain literal
      // would stop before it.
      h.jfif = std::string(file.begin() + at + 4, file.begin() + at + 9) == std::string("JFIF\0", 5);
    }
    first = false;
    // C4, C8 and CC fall into the range of the frame markers but mean something else (Huffman
    // tables, a reserved code and arithmetic coding), so they must not be read as frames.
    bool isSof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (isSof) {
      ++h.sofCount;
      h.sofMarker = marker;
      h.precision = file.at(at + 4);
      // The height comes before the width in this segment, after one byte of precision.
      h.height = static_cast<int>(Be16(file, at + 5));
      h.width = static_cast<int>(Be16(file, at + 7));
      h.components = file.at(at + 9);
    }
    // Compressed data follows the scan header and is not made of segments, so the walk has to stop
    // here.
    if (marker == 0xDA) break;
    // The length includes its own two bytes but not the marker: an APP0 of length 16 at offset 2
    // puts the next marker at 20.
    at += 2 + length;
  }
  return h;
}

struct DecodedJpeg {
  // True only if decoding ended without an error or a warning. The means run from 0 to 255 and
  // stay 0 for pictures that do not have three components.
  bool ok = false;
  int width = 0, height = 0, components = 0;
  double meanR = 0, meanG = 0, meanB = 0;
};

// base has to stay the first member: libjpeg hands back a pointer to it, and error_exit casts that
// to the whole struct.
struct JumpingErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

DecodedJpeg DecodeJpeg(const Bytes& file) {
  DecodedJpeg out;
  jpeg_decompress_struct info{};
  JumpingErrors errors{};
  info.err = jpeg_std_error(&errors.base);
  // The stock handler would end the whole test program. Jumping back turns a broken picture into
  // one failed test.
  errors.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JumpingErrors*>(c->err)->jump, 1); };
  // Keeps messages off the console. Warnings are still counted in num_warnings, which is read
  // after decoding.
  errors.base.output_message = [](j_common_ptr) {};
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    // Returns a fresh object instead of out, whose members may have changed after setjmp and then
    // have no dependable value.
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
  // One row at a time through the same buffer; jpeg_read_scanlines moves output_scanline forward,
  // which ends the loop.
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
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

// Names a relation between the mean channels rather than a fixed colour; the limits are in the
// switch of the colour test.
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
  // Fatal, since the other header fields mean nothing after a failed walk.
  ASSERT_EQ(h.error, "");
  EXPECT_TRUE(h.jfif) << "APP0 JFIF is not the first segment";
  EXPECT_EQ(h.sofCount, 1);
  EXPECT_EQ(h.sofMarker, 0xC0) << "not baseline";
  EXPECT_EQ(h.precision, 8);
  EXPECT_EQ(h.width, c.width);
  EXPECT_EQ(h.height, c.height);
  EXPECT_EQ(h.components, 3);

  // The library decodes the file on its own, so its size and component count confirm what the
  // marker walk found and also cover the compressed data.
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
  // A failed decode has means of 0, which would only produce misleading colour failures below.
  ASSERT_TRUE(d.ok);
  SCOPED_TRACE(testing::Message() << "mean " << d.meanR << " " << d.meanG << " " << d.meanB);
  switch (c.tone) {
    case Tone::Green:
      // Green must lead red by more than 20 and blue by more than 40: means of 100, 130 and 80
      // pass, while 100, 115 and 70 fail on red.
      EXPECT_GT(d.meanG, d.meanR + 20);
      EXPECT_GT(d.meanG, d.meanB + 40);
      break;
    case Tone::Blue:
      EXPECT_GT(d.meanB, d.meanR + 50);
      EXPECT_GT(d.meanB, d.meanG);
      break;
    case Tone::Orange:
      // Orange needs falling steps from red to green to blue, each of more than 30, which keeps
      // out plain red and yellow.
      EXPECT_GT(d.meanR, d.meanG + 30);
      EXPECT_GT(d.meanG, d.meanB + 30);
      break;
    case Tone::Snowy:
      // The darkest channel must be above 170, which makes the picture pale as a whole; blue not
      // below red keeps it from looking warm.
      EXPECT_GT(std::min({d.meanR, d.meanG, d.meanB}), 170);
      EXPECT_GE(d.meanB, d.meanR);
      break;
  }
}

// Each file goes through both tests above. The sizes are the exact pixel sizes, so a picture that
// is replaced needs its entry changed too.
INSTANTIATE_TEST_SUITE_P(Assets, JpegPicture,
                         ::testing::Values(JpegCase{"spring.jpg", 424, 108, Tone::Green},
                                           JpegCase{"summer.jpg", 478, 137, Tone::Blue},
                                           JpegCase{"autumn.jpg", 600, 179, Tone::Orange},
                                           JpegCase{"winter.jpg", 518, 156, Tone::Snowy},
                                           JpegCase{"about.jpg", 981, 688, Tone::Blue}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

// --- skin data -------------------------------------------------------------------------------

TEST(SkinData, IsVersionOneWithReadableColours) {
  Bytes file = ReadAsset("skin.she");
  // The fixed part is 8 bytes: a 4-byte tag, the version, the number of colours and a 16-bit field
  // that must be 0. Being fatal, this check protects the unchecked reads that follow.
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), ".SHE");
  EXPECT_EQ(file[4], 1);
  const std::size_t count = file[5];
  EXPECT_GE(count, 6u);
  EXPECT_EQ(Le16(file, 6), 0u);
  ASSERT_EQ(file.size(), 64u);
  // Colours take 4 bytes each from byte 8 on, so a file of 64 bytes has room for at most 14.
  // Checked before the loop and before the iterator arithmetic further down.
  ASSERT_LE(8 + 4 * count, file.size());
  std::vector<std::uint32_t> colours;
  for (std::size_t i = 0; i < count; ++i) {
    colours.push_back(Le32(file, 8 + 4 * i));
    // A COLORREF is 0x00BBGGRR, so its top byte is zero; a value with alpha in that place would
    // fail here.
    EXPECT_EQ(colours.back() >> 24, 0u) << "colour " << i << " is no COLORREF";
  }
  EXPECT_TRUE(std::all_of(file.begin() + 8 + 4 * count, file.end(), [](std::uint8_t b) { return b == 0; }))
      << "reserved bytes are not zero";
  // text on its background, in both menu states, must be readable
  auto luma = [](std::uint32_t c) { return 0.299 * (c & 0xFF) + 0.587 * (c >> 8 & 0xFF) + 0.114 * (c >> 16 & 0xFF); };
  // Compares weighted brightness, not hue: black against white differs by 255, while two different
  // hues of equal brightness differ by about 0 and fail. The colours are used in pairs, 0 with 1
  // and 2 with 3.
  EXPECT_GT(std::abs(luma(colours[0]) - luma(colours[1])), 120) << "menu text on menu background";
  // A smaller difference is accepted for the highlighted state than for the normal one.
  EXPECT_GT(std::abs(luma(colours[2]) - luma(colours[3])), 70) << "highlight text on highlight";
}

}  // namespace
}  // namespace pictavo
