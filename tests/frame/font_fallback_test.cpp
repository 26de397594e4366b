// The frame's text in a system without "宋体": runs in a Wine prefix with no font
// replacement (the test's fixture makes one), where the caption, tab titles and status
// text must still be drawn, read back from the painter's buffers.
#include <gtest/gtest.h>

#include "frame/comet_frame.h"
#include "frame/object/frame_table.h"
#include "frame/paint/back_buffers.h"
#include "frame/resources/drawing_resources.h"
#include "frame/resources/font_families.h"
#include "tests/frame/frame_test_support.h"

namespace pictavo {
namespace {

using test::Near;
using test::PixelOf;

// Pixels in the rectangle where the cache (the finished frame) differs from the back
// buffer (the frame without its texts and items).
int DrawnPixels(HWND frame, int left, int top, int right, int bottom) {
  HDC cache = CacheDc(frame);
  HDC back = BackDc(frame);
  int count = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) count += !Near(PixelOf(cache, x, y), PixelOf(back, x, y), 0);
  }
  return count;
}

TEST(FontFallback, ThisSystemLacksTheFrameFamily) {
  // The premise of the tests below; a prefix that maps "宋体" proves nothing here.
  EXPECT_FALSE(FontFamilyInstalled(L"宋体")) << "run in a Wine prefix without the font replacement";
  EXPECT_FALSE(FontFamilyInstalled(L"SimSun"));
  EXPECT_FALSE(ChineseFontFamilies().empty()) << "no installed family has Chinese glyphs";
}

TEST(FontFallback, CandidatesAreInstalledFamiliesChineseFirst) {
  const std::vector<std::wstring> candidates = FontFamilyCandidates(L"宋体");
  ASSERT_FALSE(candidates.empty());
  EXPECT_NE(candidates.front(), L"宋体");
  EXPECT_EQ(candidates.front(), ChineseFontFamilies().front());
  for (const std::wstring& name : candidates) EXPECT_TRUE(FontFamilyInstalled(name)) << name.size();
}

TEST(FontFallback, CaptionTabTitlesAndStatusTextAreDrawn) {
  test::EnsureFrameResources();
  ASSERT_NE(TheDrawingResources().titleFont, nullptr);
  ASSERT_NE(TheDrawingResources().textFont, nullptr);
  const auto icon = test::ReadAsset("page.ico");
  struct Case {
    const wchar_t* caption;
    const char* tab;     // GBK
    const char* status;  // GBK
  };
  const Case cases[] = {
      {L"Pictavo", "Tab", "Ready"},
      // "头像 浏览", "全部头像", "公告：下载"
      {L"\u5934\u50CF \u6D4F\u89C8", "\xC8\xAB\xB2\xBF\xCD\xB7\xCF\xF1", "\xB9\xAB\xB8\xE6\xA3\xBA\xCF\xC2\xD4\xD8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    test::TestWindow window(529, 473, WS_OVERLAPPEDWINDOW, c.caption);
    ASSERT_TRUE(TheCometFrame().Attach(window.get(), FrameOptions{}));
    ASSERT_TRUE(TheCometFrame().AddPage(window.get(), c.tab, test::Bytes(icon)));
    TheCometFrame().SetStatusText(window.get(), c.status);
    test::PumpMessages();
    EXPECT_GT(DrawnPixels(window.get(), 28, 6, 200, 24), 20) << "caption";
    EXPECT_GT(DrawnPixels(window.get(), 5, 27 + 36, 5 + 62, 27 + 52), 10) << "tab title";
    FrameRecord* record = LookupRecord(window.get());
    ASSERT_NE(record, nullptr);
    const RECT status = record->Item(record->statusItem)->rect;
    EXPECT_GT(DrawnPixels(window.get(), status.left, status.top, status.right, status.bottom), 20) << "status";
  }
}

}  // namespace
}  // namespace pictavo
