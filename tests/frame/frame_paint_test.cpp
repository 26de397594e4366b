/*
 * Paints frames on real windows and reads the pixels back from two buffers: the back buffer holds
 * the frame without its texts and items, the cache the finished picture. Where the two differ,
 * something was drawn on top; expected colours come from blending the sprite's own pixels over the
 * colour underneath. Accent, picture and face colour belong to the one shared frame object, so a
 * test sets those it depends on before it attaches a window. The halo text test needs no window
 * and compares two ways of drawing on a bitmap of its own.
 */
#include <gtest/gtest.h>

#include "frame/comet_frame.h"
#include "frame/object/frame_properties.h"
#include "frame/object/frame_table.h"
#include "frame/object/page_display.h"
#include "frame/paint/back_buffers.h"
#include "frame/paint/frame_rebuild.h"
#include "frame/paint/halo_text.h"
#include "frame/paint/item_redraw.h"
#include "frame/resources/accent_state.h"
#include "frame/resources/drawing_resources.h"
#include "base/gdi_handles.h"
#include "tests/frame/frame_test_support.h"

namespace pictavo {
namespace {

using namespace frame_prop;
using test::Blend;
using test::Bytes;
using test::Describe;
using test::Near;
using test::PixelOf;
using test::Rgb;

constexpr COLORREF kTeal = RGB(14, 179, 210);

class FramePaintTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureFrameResources(); }
  // Setting a picture also changes the accent to the picture's average, so the accent is put back
  // after each test. The first test below relies on this same call to get a frame that shows no
  // picture.
  void TearDown() override { TheCometFrame().SetAccentColor(kTeal); }

  // The caller keeps the window and must let it outlive the returned handle. EXPECT is used
  // because ASSERT needs a function that returns void.
  HWND Frame(test::TestWindow& window, FrameOptions options = {}) {
    EXPECT_TRUE(TheCometFrame().Attach(window.get(), options));
    return window.get();
  }
  // Read at the time of the call, because setting a picture replaces the accent.
  Rgb Accent() const { return test::ToRgb(TheAccentState().accentColor); }
  // What the banner shows at (x, y) over a plain colour: the gloss blended onto it.
  static Rgb Glossed(int y, Rgb under) { return Blend(test::SpritePixel(10, y), under); }
};

FrameOptions Banner(int banner, int status = 26) {
  FrameOptions options;
  options.bannerHeight = banner;
  options.statusHeight = status;
  return options;
}

// A macro, so that a failure reports the line of the test. The arguments are evaluated again for
// the message when the check fails, so they must have no side effects.
#define EXPECT_NEAR_RGB(actual, expected, tolerance) \
  EXPECT_TRUE(Near(actual, expected, tolerance)) << Describe(actual) << " vs " << Describe(expected)

TEST_F(FramePaintTest, WithoutAPictureTheFrameIsTheAccentUnderTheGloss) {
  TheCometFrame().SetAccentColor(kTeal);
  test::TestWindow window(300, 260);
  // With 120 banner rows there is room below the gloss: row 50 is still under it, rows 100 and 118
  // must show the plain accent.
  HWND frame = Frame(window, Banner(120));
  HDC cache = CacheDc(frame);
  EXPECT_NEAR_RGB(PixelOf(cache, 150, 100), test::ToRgb(kTeal), 1);  // below the gloss
  EXPECT_NEAR_RGB(PixelOf(cache, 150, 50), Glossed(50, test::ToRgb(kTeal)), 2);
  EXPECT_NEAR_RGB(PixelOf(cache, 150, 118), test::ToRgb(kTeal), 1);  // no vertical fade
}

TEST_F(FramePaintTest, NarrowPictureIsRightAlignedAndFadesInFromTheLeft) {
  // Red where it is drawn, blue below, so that the accent (the average) is neither.
  const auto picture = test::MakeBmp(200, 200, [](int, int y) { return y < 90 ? RGB(255, 0, 0) : RGB(0, 0, 255); });
  ASSERT_TRUE(TheCometFrame().SetSkinImage(Bytes(picture)));
  test::TestWindow window(529, 473);
  HWND frame = Frame(window);
  HDC cache = CacheDc(frame);
  // The picture is flush with the right edge, so its 200 columns cover x 329 to 528.
  const int left = 529 - 200;
  const Rgb red{255, 0, 0};
  EXPECT_NEAR_RGB(PixelOf(cache, 520, 40), Glossed(40, red), 2);
  EXPECT_NEAR_RGB(PixelOf(cache, left - 5, 40), Glossed(40, Accent()), 2);
  // The fade begins here with almost none of the picture showing; the wider tolerance allows for
  // that first step.
  EXPECT_NEAR_RGB(PixelOf(cache, left, 40), Glossed(40, Accent()), 4);
  // Halfway through the fade the picture shows through part of the way.
  const Rgb middle = PixelOf(cache, left + 75, 40);
  // The fade runs over 150 columns, so x 329 + 75 = 404 is its middle. The margin of 20 on both
  // sides fails a picture drawn there at full strength or not at all.
  EXPECT_GT(middle.r, Glossed(40, Accent()).r + 20);
  EXPECT_LT(middle.r, Glossed(40, red).r - 20);
  // At x 479 the fade is over and the picture stands at full strength.
  EXPECT_NEAR_RGB(PixelOf(cache, left + 150, 40), Glossed(40, red), 4);
}

TEST_F(FramePaintTest, WidePictureLosesItsLeftPartAndHasNoHorizontalFade) {
  // In the 50-row picture, row 40 lies inside and row 60 below it, where the accent has to show
  // instead.
  struct Case {
    int pictureHeight;
    int y;
    bool pictureThere;
  } cases[] = {{100, 40, true}, {50, 40, true}, {50, 60, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pictureHeight * 1000 + c.y);
    const auto picture =
        test::MakeBmp(800, c.pictureHeight, [](int x, int) { return x < 400 ? RGB(0, 160, 0) : RGB(200, 0, 200); });
    ASSERT_TRUE(TheCometFrame().SetSkinImage(Bytes(picture)));
    test::TestWindow window(529, 473);
    HDC cache = CacheDc(Frame(window));
    // 800 - 529 = 271 columns are cut: the green part ends at x 129.
    const Rgb green{0, 160, 0}, violet{200, 0, 200};
    // x 10 is picture column 10 + 271 = 281, which is green. Full green so close to the left edge
    // also shows that no fade was applied.
    EXPECT_NEAR_RGB(PixelOf(cache, 10, c.y), Glossed(c.y, c.pictureThere ? green : Accent()), 3);
    EXPECT_NEAR_RGB(PixelOf(cache, 120, c.y), Glossed(c.y, c.pictureThere ? green : Accent()), 3);
    // The two sides of the colour change pin the cut: x 120 is column 391, still green, and x 140
    // is column 411, violet.
    EXPECT_NEAR_RGB(PixelOf(cache, 140, c.y), Glossed(c.y, c.pictureThere ? violet : Accent()), 3);
  }
}

TEST_F(FramePaintTest, PagePanelAndStatusStripGeometry) {
  TheCometFrame().SetFaceColor(RGB(250, 240, 230));
  const Rgb face{250, 240, 230};
  struct Case {
    int status;
    bool sizable;
    bool maximized;
    bool grip;
  } cases[] = {{26, false, false, false}, {0, false, false, false}, {26, true, false, true}, {26, true, true, false}};
  constexpr int W = 400, H = 300, B = 80;
  for (const Case& c : cases) {
    // Encodes the case as one number: 2611 is a status height of 26, sizable and maximized.
    SCOPED_TRACE(c.status * 100 + c.sizable * 10 + c.maximized);
    test::TestWindow window(W, H);
    HWND frame = Frame(window, Banner(B, c.status));
    if (c.sizable) TheCometFrame().EnableSizing(frame);
    if (c.maximized) {
      // This sets the state without giving the window a new size, so the expected coordinates stay
      // those of 400 by 300; the rebuild then repaints the buffers for that state.
      UpdateMaximizeState(frame, true);
      RebuildFrame(frame, true);
    }
    HDC cache = CacheDc(frame);
    // With a status height of 26 the panel's last row is 300 - 26 - 4 = 270; without a strip it is
    // 296.
    const int lastFaceRow = H - c.status - 4;
    EXPECT_NEAR_RGB(PixelOf(cache, W / 2, B + 1), face, 0);
    EXPECT_NEAR_RGB(PixelOf(cache, W / 2, lastFaceRow), face, 0);
    EXPECT_NEAR_RGB(PixelOf(cache, 3, B + 20), face, 0);
    EXPECT_NEAR_RGB(PixelOf(cache, W - 4, B + 20), face, 0);
    // The rows just above and below the panel must differ clearly from the face colour, which
    // fixes its exact top and bottom.
    EXPECT_FALSE(Near(PixelOf(cache, W / 2, B), face, 10));
    EXPECT_FALSE(Near(PixelOf(cache, W / 2, lastFaceRow + 1), face, 10));

    FrameRecord* record = LookupRecord(frame);
    if (c.status > 0) {
      const FrameItem* status = record->Item(record->statusItem);
      EXPECT_EQ(status->rect.left, 5);
      EXPECT_EQ(status->rect.top, H - c.status - 3);
      // A sizable frame ends the status text 10 pixels earlier, at 385 instead of 395, to leave
      // room for the grip. This holds while maximized too, although the grip is then not drawn.
      EXPECT_EQ(status->rect.right, c.sizable ? W - 15 : W - 5);
      EXPECT_EQ(status->rect.bottom, H - 3);
    } else {
      // Items are numbered from 1, so 0 means that there is no status item.
      EXPECT_EQ(record->statusItem, 0);
    }
    // The grip: compared with a frame of the same size that has none.
    if (c.status > 0) {
      test::TestWindow plainWindow(W, H);
      HWND plain = Frame(plainWindow, Banner(B, c.status));
      int gripPixels = 0, gripShown = 0;
      for (int gy = 0; gy < 12; ++gy) {
        for (int gx = 0; gx < 12; ++gx) {
          // The top byte is the alpha. Fainter grip pixels are skipped because they might not
          // stand out from the background by more than the tolerance of 20.
          if ((test::SpritePixel(180 + gx, 26 + gy) >> 24) < 120) continue;
          ++gripPixels;
          const int x = W - 14 + gx, y = H - 14 + gy;
          // The back buffers are compared because they hold no status text that could count as a
          // difference.
          if (!Near(PixelOf(BackDc(frame), x, y), PixelOf(BackDc(plain), x, y), 20)) ++gripShown;
        }
      }
      // Without a solid pixel in the sprite cell the comparison below would pass as 0 against 0.
      ASSERT_GT(gripPixels, 0);
      EXPECT_EQ(gripShown, c.grip ? gripPixels : 0);
    }
  }
  // TearDown restores just the accent, so the face colour is put back here for the tests that
  // follow.
  TheCometFrame().SetFaceColor(kSystemFaceColor);
}

// Each pixel of the item is the sprite cell's pixel laid over the frame underneath (the
// back buffer), unscaled.
void ExpectCell(HWND frame, const FrameItem& item, int column, int row) {
  HDC cache = CacheDc(frame);
  HDC back = BackDc(frame);
  int covered = 0;
  for (int y = 0; y < item.height; ++y) {
    for (int x = 0; x < item.width; ++x) {
      const uint32_t sprite = test::SpritePixel(column + x, row + y);
      if ((sprite >> 24) != 0) ++covered;
      const Rgb expected = Blend(sprite, PixelOf(back, item.x + x, item.y + y));
      const Rgb actual = PixelOf(cache, item.x + x, item.y + y);
      // ASSERT leaves just this function: a wrong cell is reported at its first bad pixel, and the
      // caller goes on with the next state.
      ASSERT_TRUE(Near(actual, expected, 3))
          << x << "," << y << " " << Describe(actual) << " vs " << Describe(expected);
    }
  }
  // A fully transparent cell would match the background everywhere and prove nothing, so the cell
  // must have some visible pixels.
  EXPECT_GT(covered, 20);
}

TEST_F(FramePaintTest, CaptionButtonsShowTheCellOfTheirState) {
  test::TestWindow window(529, 473);
  FrameOptions options;
  options.minimizeBox = true;
  options.maximizeBox = true;
  options.helpButton = true;
  options.mainMenuButton = true;
  HWND frame = Frame(window, options);
  FrameRecord* record = LookupRecord(frame);
  // The state rows are 20 pixels apart in the sprite. Pressed wins over hover: with both set, the
  // row is 185, the same as for pressed alone.
  struct State {
    int hover, pressed, row;
  } states[] = {{0, 0, 145}, {1, 0, 165}, {0, 1, 185}, {1, 1, 185}};
  // Cells and buttons are both 27 pixels apart, but in different orders: the sprite column belongs
  // to the button's code, while x counts from the right edge, 45 for Close, then 72, 99, 126 and
  // 153.
  struct Button {
    int code, column, x;
  } buttons[] = {{kCloseButton, 162, 529 - 45},
                 {kMaximizeButton, 108, 529 - 72},
                 {kMinimizeButton, 81, 529 - 99},
                 {kMainMenuButton, 54, 529 - 126},
                 {kHelpButton, 0, 529 - 153}};
  for (const Button& b : buttons) {
    FrameItem* item = nullptr;
    for (FrameItem& candidate : record->items) {
      if (candidate.kind == kCaptionButton && candidate.button == b.code) item = &candidate;
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->x, b.x);
    for (const State& s : states) {
      SCOPED_TRACE(b.code * 1000 + s.row);
      // The state is written straight into the item, so each combination can be painted without
      // sending mouse messages.
      item->hover = s.hover;
      item->pressed = s.pressed;
      RedrawItem(frame, item->index);
      ExpectCell(frame, *item, b.column, s.row);
    }
  }
}

TEST_F(FramePaintTest, RedrawItemTouchesOnlyItsRectangleAndNeverRebuilds) {
  test::TestWindow window(529, 473);
  HWND frame = Frame(window);
  FrameRecord* record = LookupRecord(frame);
  const long rebuilds = RebuildCount();
  // Snapshots are copies, so the state before the redraw can still be compared after the cache has
  // changed.
  const test::Snapshot before = test::TakeSnapshot(CacheDc(frame), 529, 473);

  FrameItem* close = record->Item(1);
  close->hover = 1;
  RedrawItem(frame, 1);
  const test::Snapshot after = test::TakeSnapshot(CacheDc(frame), 529, 473);
  int changed = 0;
  for (int y = 0; y < 473; ++y) {
    for (int x = 0; x < 529; ++x) {
      if (before.At(x, y) == after.At(x, y)) continue;
      ++changed;
      const POINT p{x, y};
      // Each pixel that changed must lie inside Close's rectangle; a redraw that spills over a
      // neighbour fails at the first such pixel.
      ASSERT_TRUE(PtInRect(&close->rect, p)) << x << "," << y;
    }
  }
  // Rules out a redraw that passes the check above by drawing nothing.
  EXPECT_GT(changed, 0);

  // A hidden item (Restore while not maximized) is not drawn at all.
  ASSERT_EQ(record->Item(3)->visible, 0);
  // Hover would select the highlighted cell, so a redraw that ignored the visible flag would show
  // up in the snapshot.
  record->Item(3)->hover = 1;
  RedrawItem(frame, 3);
  const test::Snapshot hidden = test::TakeSnapshot(CacheDc(frame), 529, 473);
  // Compared with the snapshot taken after the first redraw, because Close is still shown as hot.
  EXPECT_EQ(hidden.pixels, after.pixels);
  EXPECT_EQ(RebuildCount(), rebuilds);
}

TEST_F(FramePaintTest, TabsShowIconTitleAndTheSelectedBackground) {
  test::TestWindow window(529, 473);
  HWND frame = Frame(window);
  const auto icon = test::ReadAsset("page.ico");
  ASSERT_TRUE(TheCometFrame().AddPage(frame, "\xC8\xAB\xB2\xBF", Bytes(icon)));  // 全部
  ASSERT_TRUE(TheCometFrame().AddPage(frame, "", Bytes(icon)));
  HDC cache = CacheDc(frame);
  HDC back = BackDc(frame);
  // Counts the pixels drawn on top of the bare frame. The rectangles below are given from the
  // tabs' corners: the first tab starts at x 5, the second 62 pixels further at 67, both at y 27.
  auto differs = [&](int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) count += !Near(PixelOf(cache, x, y), PixelOf(back, x, y), 0);
    }
    return count;
  };
  // Selected background beside the icon; none on the second tab.
  EXPECT_GT(differs(5 + 3, 27 + 10, 5 + 12, 27 + 30), 0);
  // These columns, 70 to 78, lie left of the icon, which starts at 67 + 14 = 81. Just a selected
  // background could change them, and the first tab is the selected one.
  EXPECT_EQ(differs(67 + 3, 27 + 10, 67 + 12, 27 + 30), 0);
  // Icons at x + 14, y + 2 on both.
  EXPECT_GT(differs(67 + 14, 27 + 2, 67 + 46, 27 + 34), 100);
  // Title band: text on the first tab, nothing on the untitled one.
  EXPECT_GT(differs(67 - 62 + 10, 27 + 36, 5 + 50, 27 + 52), 0);
  // The second tab has an empty title, so its title band must match the back buffer exactly.
  EXPECT_EQ(differs(67 + 1, 27 + 37, 67 + 59, 27 + 52), 0);
}

TEST_F(FramePaintTest, TitleIsDrawnIntoTheCacheOnly) {
  struct Case {
    const wchar_t* title;
    bool drawn;
  } cases[] = {{L"\u5934\u50CF Title", true}, {L"", false}};
  // The window without a title is the control: it shows that nothing else is drawn in the counted
  // area, so the difference in the first case is the text.
  for (const Case& c : cases) {
    test::TestWindow window(400, 300, WS_OVERLAPPEDWINDOW, c.title);
    HWND frame = Frame(window);
    HDC cache = CacheDc(frame);
    HDC back = BackDc(frame);
    int differing = 0;
    for (int y = 6; y < 24; ++y) {
      for (int x = 28; x < 120; ++x) differing += !Near(PixelOf(cache, x, y), PixelOf(back, x, y), 0);
    }
    EXPECT_EQ(differing > 0, c.drawn) << differing;
  }
}

TEST_F(FramePaintTest, SizeChangesRebuildAndBuffersGoWithTheWindow) {
  test::TestWindow window(400, 300);
  HWND frame = Frame(window);
  const long rebuilds = RebuildCount();
  // A WM_SIZE that repeats the size already built must not repaint the frame.
  SendMessageW(frame, WM_SIZE, SIZE_RESTORED, MAKELPARAM(400, 300));
  EXPECT_EQ(RebuildCount(), rebuilds);

  // SetWindowPos delivers its size messages before it returns, so the results can be read without
  // pumping messages.
  SetWindowPos(frame, nullptr, 0, 0, 450, 320, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_GT(RebuildCount(), rebuilds);
  EXPECT_EQ(ReadInt(frame, kBuiltWidth), 450);
  EXPECT_EQ(ReadInt(frame, kBuiltHeight), 320);
  BITMAP bitmap{};
  GetObjectW(ReadHandle<HBITMAP>(frame, kCacheBitmap), sizeof(bitmap), &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 450);
  EXPECT_EQ(bitmap.bmHeight, 320);
  // The buttons are laid out from the right edge, so Close moves along to 450 - 45 = 405.
  EXPECT_EQ(LookupRecord(frame)->Item(1)->x, 450 - 45);

  // The handles are read after the resize, when the buffers of the new size are in place, and kept
  // so that they can be tested once the window is gone.
  HDC cache = CacheDc(frame);
  HBITMAP cacheBitmap = ReadHandle<HBITMAP>(frame, kCacheBitmap);
  window.Destroy();
  // GetObjectType returns 0 for a handle that is no longer valid, which shows that the buffers
  // were freed together with the window.
  EXPECT_EQ(GetObjectType(cache), 0u);
  EXPECT_EQ(GetObjectType(cacheBitmap), 0u);
}

// The halo drawn from one layout of the text looks as the text drawn seven times did:
// six dark copies around it and the white text on top.
TEST_F(FramePaintTest, HaloTextLooksAsTheSevenDrawingsDid) {
  const DrawingResources& res = TheDrawingResources();
  const int width = 240, height = 30;
  // Both ways of drawing start from a fresh bitmap with the same background, so a difference
  // between the snapshots can come from the text alone.
  auto paint = [&](bool sevenTimes) {
    test::Snapshot shot;
    HDC screen = GetDC(nullptr);
    MemoryDc dc(CreateCompatibleDC(screen));
    BitmapHandle bitmap(CreateCompatibleBitmap(screen, width, height));
    ReleaseDC(nullptr, screen);
    // Declared after the bitmap and therefore destroyed before it, so the bitmap is out of the DC
    // by the time it is deleted.
    SelectedObject selected(dc.get(), bitmap.get());
    for (int x = 0; x < width; ++x) {  // a background that changes under the text
      BrushHandle brush(CreateSolidBrush(RGB(x, 255 - x, (x * 3) & 0xFF)));
      const RECT column{x, 0, x + 1, height};
      FillRect(dc.get(), &column, brush.get());
    }
    {
      // The inner block ends the graphics object before the snapshot is taken, so no GDI+ drawing
      // is still pending when the pixels are read.
      GraphicsPtr graphics = GraphicsOnDc(dc.get());
      const std::wstring text = L"\u63d0\u793a\uff1a\u5f53\u524d\u4e3a\u7b2c1\u9875\uff01 Pictavo";
      if (sevenTimes) {
        // The dark copies stand to the left and right in three rows each, none straight above or
        // below. Offset {-1, 1} moves the layout from 5,6 to 4,7.
        const int offsets[6][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {1, -1}, {1, 0}, {1, 1}};
        for (const auto& offset : offsets) {
          const Gdiplus::RectF layout(5.0f + offset[0], 6.0f + offset[1], 200, 19);
          gp::GdipDrawString(graphics.get(), text.c_str(), -1, res.textFont.get(), &layout, res.leftFormat.get(),
                             res.shadowBrush.get());
        }
        // The white text has to come last, or the dark copies would cover its edges.
        const Gdiplus::RectF layout(5, 6, 200, 19);
        gp::GdipDrawString(graphics.get(), text.c_str(), -1, res.textFont.get(), &layout, res.leftFormat.get(),
                           res.textBrush.get());
      } else {
        DrawHaloText(graphics.get(), std::wstring_view(text), res.textFont.get(), 5, 6, 200, 19, res.leftFormat.get());
      }
    }
    return test::TakeSnapshot(dc.get(), width, height);
  };
  const test::Snapshot seven = paint(true);
  const test::Snapshot once = paint(false);
  int inked = 0, worst = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t a = seven.At(x, y), b = once.At(x, y);
      // Red, green and blue are compared separately, and the largest difference at one pixel
      // decides.
      for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
      const uint32_t white = 0xFFFFFF;
      // The background is never pure white, because its red is x and stays below 240, so a white
      // pixel must come from the text.
      inked += (a & white) == white;
    }
  }
  EXPECT_GT(inked, 20);  // the text is there at all
  // Small differences at the smoothed edges are allowed, up to 6 of 255 in a channel; a missing or
  // shifted dark copy would give far larger ones.
  EXPECT_LE(worst, 6);
}

}  // namespace
}  // namespace pictavo
