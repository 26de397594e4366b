#include <gtest/gtest.h>

#include "base/gbk_wide.h"
#include "frame/comet_frame.h"
#include "frame/resources/accent_state.h"
#include "frame/resources/drawing_resources.h"
#include "frame/resources/picture_loaders.h"
#include "frame/resources/skin_image.h"
#include "frame/resources/window_helpers.h"
#include "tests/frame/frame_test_support.h"

namespace pictavo {
namespace {

using test::Bytes;

// Only tests that need the shared resources use this fixture; the colour conversion and the window
// style test do without.
class DrawingResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureFrameResources(); }
};

TEST(MakeArgbTest, ReordersChannelsAndIgnoresTheTopByte) {
  struct Case {
    COLORREF colour;
    unsigned alpha;
    uint32_t argb;
  } cases[] = {
      {0x00D2B30E, 255, 0xFF0EB3D2}, {0, 90, 0x5A000000}, {0xFFFFFF, 255, 0xFFFFFFFF}, {0x12000000, 0, 0},
      {0xAB112233, 150, 0x96332211},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeArgb(c.colour, c.alpha), c.argb) << std::hex << c.colour;
  }
}

TEST_F(DrawingResourcesTest, MadeWithTheirFixedValues) {
  const DrawingResources& res = TheDrawingResources();
  Gdiplus::ARGB argb = 0;
  ASSERT_TRUE(res.shadowBrush);
  gp::GdipGetSolidFillColor(res.shadowBrush.get(), &argb);
  // Black at alpha 90 of 255, about a third opaque.
  EXPECT_EQ(argb, 0x5A000000u);
  ASSERT_TRUE(res.textBrush);
  gp::GdipGetSolidFillColor(res.textBrush.get(), &argb);
  EXPECT_EQ(argb, 0xFFFFFFFFu);
  ASSERT_TRUE(res.borderPen);
  gp::GdipGetPenColor(res.borderPen.get(), &argb);
  EXPECT_EQ(argb, 0x96000000u);
  float penWidth = 0;
  gp::GdipGetPenWidth(res.borderPen.get(), &penWidth);
  EXPECT_FLOAT_EQ(penWidth, 1.0f);

  // The fonts exist even where 宋体 does not.
  ASSERT_TRUE(res.titleFont);
  ASSERT_TRUE(res.textFont);
  // Starts at a value no font style has, so a failed query cannot pass for the regular style 0.
  INT style = -1;
  float size = 0;
  gp::GdipGetFontStyle(res.titleFont.get(), &style);
  gp::GdipGetFontSize(res.titleFont.get(), &size);
  EXPECT_EQ(style, 1);
  EXPECT_FLOAT_EQ(size, 12.0f);
  gp::GdipGetFontStyle(res.textFont.get(), &style);
  EXPECT_EQ(style, 0);

  Gdiplus::StringAlignment align{}, lineAlign{};
  gp::GdipGetStringFormatAlign(res.centerFormat.get(), &align);
  gp::GdipGetStringFormatLineAlign(res.centerFormat.get(), &lineAlign);
  EXPECT_EQ(align, Gdiplus::StringAlignmentCenter);
  EXPECT_EQ(lineAlign, Gdiplus::StringAlignmentCenter);
  gp::GdipGetStringFormatAlign(res.leftFormat.get(), &align);
  gp::GdipGetStringFormatLineAlign(res.leftFormat.get(), &lineAlign);
  // Near is the left edge for text that runs left to right; both formats centre the line
  // vertically.
  EXPECT_EQ(align, Gdiplus::StringAlignmentNear);
  EXPECT_EQ(lineAlign, Gdiplus::StringAlignmentCenter);

  UINT width = 0, height = 0;
  gp::GdipGetImageWidth(res.frameSprite.image.get(), &width);
  gp::GdipGetImageHeight(res.frameSprite.image.get(), &height);
  EXPECT_EQ(width, 205u);
  EXPECT_EQ(height, 260u);
  EXPECT_TRUE(res.defaultPageIcon);
  EXPECT_NE(res.defaultIcon, nullptr);

  const SharedGdi& shared = TheSharedGdi();
  ASSERT_TRUE(shared.stripDC);
  // The strip bitmap has to stay selected in this DC, since drawing from the DC reads whatever
  // bitmap is selected at the time.
  EXPECT_EQ(GetCurrentObject(shared.stripDC.get(), OBJ_BITMAP), shared.controlStrip.get());
  EXPECT_EQ(shared.fallbackFont, GetStockObject(OEM_FIXED_FONT));
  EXPECT_EQ(test::StartAccentArgb(), 0xFF0EB3D2u);
}

TEST_F(DrawingResourcesTest, ControlPictureBecomesAScreenBitmap) {
  const std::vector<uint8_t> bmp = test::ReadAsset("controls.bmp");
  // 160 by 55 pixels of 3 bytes are 26400, plus 54 bytes of headers. A row is 480 bytes, a
  // multiple of four, so it needs no padding.
  ASSERT_EQ(bmp.size(), 26454u);
  BitmapHandle bitmap = BitmapFromBytes(Bytes(bmp));
  ASSERT_TRUE(bitmap);
  BITMAP info{};
  GetObjectW(bitmap.get(), sizeof(info), &info);
  EXPECT_EQ(info.bmWidth, 160);
  EXPECT_EQ(info.bmHeight, 55);
  // Between the button row and the check-box row lies the key colour.
  EXPECT_EQ(GetPixel(TheSharedGdi().stripDC.get(), 5, 23), RGB(255, 0, 255));

  // Truncated pixel data and a header alone are refused instead of read past the end.
  std::vector<uint8_t> truncated(bmp.begin(), bmp.begin() + 1000);
  // 1000 bytes leave 946 for pixels, less than two of the 55 rows.
  EXPECT_FALSE(BitmapFromBytes(Bytes(truncated)));
  std::vector<uint8_t> headerOnly(bmp.begin(), bmp.begin() + 54);
  EXPECT_FALSE(BitmapFromBytes(Bytes(headerOnly)));
}

TEST_F(DrawingResourcesTest, IconFromBytesReadsTheFirstEntry) {
  const std::vector<uint8_t> icon = test::ReadAsset("default_page.ico");
  int width = -1, height = -1;
  IconHandle made = IconFromBytes(Bytes(icon), 0, &width, &height);
  EXPECT_TRUE(made);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);

  // 6 bytes of file header and 16 of the one directory entry: the entry is whole, but the picture
  // it points to is absent.
  std::vector<uint8_t> headerAndEntry(icon.begin(), icon.begin() + 22);
  EXPECT_FALSE(IconFromBytes(Bytes(headerAndEntry), 0));
  // Entry 1 of a one-entry file lies beyond the bytes.
  EXPECT_FALSE(IconFromBytes(Bytes(headerAndEntry), 1));
  // A directory entry pointing past the end.
  std::vector<uint8_t> lying(icon.begin(), icon.begin() + 200);
  EXPECT_FALSE(IconFromBytes(Bytes(lying), 0));
}

// The pixels of an icon drawn at side x side onto white.
std::vector<uint32_t> IconPixels(HICON icon, int side) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = -side;  // top-down
  info.bmiHeader.biPlanes = 1;
  // With 32 bits a pixel the rows have no padding, so the whole picture can be read as side times
  // side values in a row.
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const BitmapHandle bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  const MemoryDc dc(CreateCompatibleDC(nullptr));
  // On failure the result is empty. Empty results are equal to each other, so the inequality check
  // in the size test fails instead of letting the comparison pass on nothing.
  if (!bitmap || !dc) return {};
  // Declared last and so undone first: the bitmap leaves the DC before the DC and then the bitmap
  // are deleted, as GDI does not delete a bitmap that is still selected.
  const SelectedObject selected(dc.get(), bitmap.get());
  RECT all{0, 0, side, side};
  // Transparent parts of the icon leave the ground as it is, so a fixed colour makes two drawings
  // comparable.
  FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawIconEx(dc.get(), 0, 0, icon, side, side, 0, nullptr, DI_NORMAL);
  // GDI may batch its calls, and the pixels are read straight from memory, so pending drawing must
  // be finished first.
  GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(bits);
  // Copied out because the memory belongs to the bitmap and goes with it on return.
  return std::vector<uint32_t>(pixels, pixels + side * side);
}

TEST_F(DrawingResourcesTest, IconOfSizeTakesTheEntryOfThatSizeAndMakesItAtThatSize) {
  const std::vector<uint8_t> tray = test::ReadAsset("tray.ico");  // 16 x 16, then 32 x 32
  const IconHandle small = IconOfSize(Bytes(tray), 16);
  const IconHandle large = IconOfSize(Bytes(tray), 32);
  ASSERT_TRUE(small);
  ASSERT_TRUE(large);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(small.get(), &info));
  // GetIconInfo hands out new bitmaps that the caller must delete, hence the owning handles.
  const BitmapHandle mask(info.hbmMask), colour(info.hbmColor);
  BITMAP shape{};
  // A black and white icon has no colour bitmap; its mask has the same width.
  GetObjectW(colour ? colour.get() : mask.get(), sizeof(shape), &shape);
  EXPECT_EQ(shape.bmWidth, 16);

  // The 32 x 32 one is the second entry, not the first one scaled up.
  const IconHandle first = IconFromBytes(Bytes(tray), 0);
  const IconHandle second = IconFromBytes(Bytes(tray), 1);
  // The premise of the next check: if both entries looked alike at 32 pixels, a scaled-up first
  // entry would go unnoticed.
  ASSERT_NE(IconPixels(first.get(), 32), IconPixels(second.get(), 32));
  EXPECT_EQ(IconPixels(large.get(), 32), IconPixels(second.get(), 32));

  // The header and two directory entries take 38 bytes and are whole, but the picture data is cut
  // off.
  std::vector<uint8_t> lying(tray.begin(), tray.begin() + 200);
  EXPECT_FALSE(IconOfSize(Bytes(lying), 16));
  // Five bytes are less than the 6-byte file header. The temporary vector lives until the end of
  // the full expression, long enough for the view passed to the call.
  EXPECT_FALSE(IconOfSize(Bytes(std::vector<uint8_t>(tray.begin(), tray.begin() + 5)), 16));
}

TEST_F(DrawingResourcesTest, ImageFromBytesDecodesOrAnswersNone) {
  const std::vector<uint8_t> png = test::ReadAsset("frame.png");
  UINT width = 0, height = 0;
  DecodedImage image = ImageFromBytes(Bytes(png), &width, nullptr);
  ASSERT_TRUE(image);
  // GDI+ may go back to the source stream while an image is in use, so the memory has to be held
  // along with the image.
  EXPECT_TRUE(image.memory);
  EXPECT_EQ(width, 205u);
  EXPECT_EQ(height, 0u);  // not asked for

  const std::vector<uint8_t> garbage(300, 0x5A);
  EXPECT_FALSE(ImageFromBytes(Bytes(garbage)));
  EXPECT_FALSE(ImageFromBytes(ByteView()));
}

// A picture past the decoders' bounds reaches GDI+ from none of the loaders: neither as
// bytes, nor as the background, nor from a file. One just inside loads everywhere.
TEST_F(DrawingResourcesTest, APicturePastTheBoundsIsDecodedByNoLoader) {
  const auto red = [](int, int) { return RGB(200, 0, 0); };
  const std::vector<uint8_t> inside = test::MakeBmp(16384, 1, red);
  const std::vector<uint8_t> past = test::MakeBmp(16385, 1, red);

  EXPECT_TRUE(ImageFromBytes(Bytes(inside)));
  EXPECT_FALSE(ImageFromBytes(Bytes(past)));
  EXPECT_TRUE(BitmapFromBytes(Bytes(inside)));
  EXPECT_FALSE(BitmapFromBytes(Bytes(past)));

  SkinImage picture;
  EXPECT_FALSE(picture.LoadFromBytes(Bytes(past)));
  EXPECT_EQ(picture.GetImage(), nullptr);
  EXPECT_FALSE(TheCometFrame().SetSkinImage(Bytes(past)));

  wchar_t folder[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
  for (const auto* bytes : {&past, &inside}) {
    const std::wstring path =
        std::wstring(folder) + L"pictavo-bounds-" + std::to_wstring(GetCurrentProcessId()) + L".bmp";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes->size());
    EXPECT_EQ(picture.LoadFromFile(WideToGbk(path)), bytes == &inside);
    DeleteFileW(path.c_str());
  }
  EXPECT_EQ(picture.GetWidth(), 16384);
}

TEST_F(DrawingResourcesTest, AverageColorOfOneColourIsThatColour) {
  for (COLORREF colour : {RGB(200, 30, 90), RGB(0, 0, 0), RGB(14, 179, 210)}) {
    SkinImage picture;
    ASSERT_TRUE(picture.LoadFromBytes(Bytes(test::MakeBmp(37, 23, [&](int, int) { return colour; }))));
    EXPECT_EQ(AverageColor(picture.GetImage()), colour);
  }
  // Two halves average to the middle.
  SkinImage halves;
  ASSERT_TRUE(halves.LoadFromBytes(
      Bytes(test::MakeBmp(64, 64, [](int x, int) { return x < 32 ? RGB(200, 0, 0) : RGB(0, 0, 100); }))));
  // The means are 200 / 2 = 100 for red and 100 / 2 = 50 for blue; each channel may be off by 6.
  EXPECT_TRUE(test::Near(test::ToRgb(AverageColor(halves.GetImage())), {100, 0, 50}, 6));
}

TEST_F(DrawingResourcesTest, SkinImageKeepsItsPictureWhenALoadFails) {
  SkinImage picture;
  ASSERT_TRUE(picture.LoadFromBytes(Bytes(test::MakeBmp(30, 20, [](int, int) { return RGB(1, 2, 3); }))));
  // The pointer is compared after the failed loads, which shows that the old image was kept and
  // not dropped and decoded again.
  Gdiplus::GpImage* before = picture.GetImage();
  EXPECT_TRUE(picture.HasBlock());

  const std::vector<uint8_t> garbage(64, 0x11);
  EXPECT_FALSE(picture.LoadFromBytes(Bytes(garbage)));
  EXPECT_FALSE(picture.LoadFromBytes(ByteView()));
  EXPECT_FALSE(picture.LoadFromFile("Z:\\no\\such\\picture.png"));
  EXPECT_EQ(picture.GetImage(), before);
  EXPECT_EQ(picture.GetWidth(), 30);
  EXPECT_EQ(picture.GetHeight(), 20);

  // A picture from a file keeps the bytes it was decoded from, as one from bytes does;
  // Clear keeps the size.
  const std::string path = std::string(std::getenv("PICTAVO_SOURCE_DIR")) + "/assets/summer.jpg";
  ASSERT_TRUE(picture.LoadFromFile(path));
  EXPECT_TRUE(picture.HasBlock());
  const int width = picture.GetWidth();
  EXPECT_GT(width, 30);
  // The copy has an image of its own, so it keeps its picture and size when the original is
  // cleared.
  std::unique_ptr<SkinImage> copy = picture.Copy();
  ASSERT_NE(copy->GetImage(), nullptr);
  EXPECT_NE(copy->GetImage(), picture.GetImage());
  picture.Clear();
  EXPECT_EQ(picture.GetImage(), nullptr);
  EXPECT_EQ(picture.GetWidth(), width);
  EXPECT_EQ(copy->GetWidth(), width);
}

TEST_F(DrawingResourcesTest, AccentFollowsThePictureUntilAPlainColourDropsIt) {
  CometFrame& frame = TheCometFrame();
  const auto picture = test::MakeBmp(40, 30, [](int, int) { return RGB(120, 40, 10); });
  ASSERT_TRUE(frame.SetSkinImage(Bytes(picture)));
  AccentState& accent = TheAccentState();
  // The picture has a single colour, so its average is exactly that colour.
  EXPECT_EQ(accent.accentColor, RGB(120, 40, 10));
  EXPECT_EQ(accent.pictureWidth, 40);
  EXPECT_EQ(accent.pictureHeight, 30);

  // Applying again gives the same colour, and the accent brush is replaced, not added to.
  const long brushesBefore = g_liveSolidBrushes.load();
  frame.ApplySkinImage();
  frame.ApplySkinImage();
  EXPECT_EQ(accent.accentColor, RGB(120, 40, 10));
  ASSERT_TRUE(accent.accentBrush);
  EXPECT_EQ(g_liveSolidBrushes.load(), brushesBefore);

  // A failed load changes nothing.
  const std::vector<uint8_t> garbage(50, 0x33);
  // Neither bad bytes nor a missing file may touch the picture or the accent taken from it.
  EXPECT_FALSE(frame.SetSkinImage(Bytes(garbage)));
  EXPECT_FALSE(frame.SetSkinImageFile("Z:\\missing.jpg"));
  EXPECT_NE(TheSkinImage().GetImage(), nullptr);
  EXPECT_EQ(accent.accentColor, RGB(120, 40, 10));

  EXPECT_TRUE(frame.SetAccentColor(RGB(14, 179, 210)));
  EXPECT_EQ(TheSkinImage().GetImage(), nullptr);
  // A plain colour drops the picture and changes the brush, but accentColor and the picture size
  // keep the values of the last picture. Whoever needs the colour now painted has to ask the
  // brush.
  EXPECT_EQ(accent.accentColor, RGB(120, 40, 10));
  EXPECT_EQ(accent.pictureWidth, 40);
  EXPECT_EQ(accent.pictureHeight, 30);
  Gdiplus::ARGB argb = 0;
  gp::GdipGetSolidFillColor(accent.accentBrush.get(), &argb);
  EXPECT_EQ(argb, 0xFF0EB3D2u);
}

// The second argument lists the bits to remove and the third those to add. Adding WS_CAPTION to a
// window that has it answers 0, removing it answers 1, and removing it again answers 0.
TEST(WindowHelpersTest, ModifyStyleReportsWhetherTheStyleChanged) {
  test::TestWindow window(200, 150, WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(ModifyStyle(window.get(), 0, WS_CAPTION), 0);
  EXPECT_EQ(ModifyStyle(window.get(), WS_CAPTION, 0), 1);
  EXPECT_EQ(GetWindowLongPtrW(window.get(), GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_EQ(ModifyStyle(window.get(), WS_CAPTION, 0), 0);
  const WindowSize size = GetWindowSize(window.get());
  // The size is that of the whole window, so it stays 200 by 150 though the caption is gone.
  EXPECT_EQ(size.width, 200);
  EXPECT_EQ(size.height, 150);
}

}  // namespace
}  // namespace pictavo
