#include <gtest/gtest.h>

#include <thread>

#include "frame/comet_frame.h"
#include "frame/object/frame_properties.h"
#include "frame/object/frame_table.h"
#include "frame/object/page_display.h"
#include "frame/paint/frame_rebuild.h"
#include "frame/resources/drawing_resources.h"
#include "frame/skinning/container_proc.h"
#include "frame/skinning/subclassing.h"
#include "frame/wndproc/frame_wndproc.h"
#include "tests/frame/frame_test_support.h"

namespace pictavo {
namespace {

using namespace frame_prop;
using test::Bytes;

// 女生头像, 男生头像 in GBK
const std::string kGirls = "\xC5\xAE\xC9\xFA\xCD\xB7\xCF\xF1";
// GBK takes two bytes for each of these characters. The two titles differ in their first character
// only, so page lookups by title have to compare the bytes from the start.
const std::string kBoys = "\xC4\xD0\xC9\xFA\xCD\xB7\xCF\xF1";

// gtest builds a new fixture for each test, but the frame it refers to is the same object every
// time.
class CometFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureFrameResources();
    // The list outlives a single test, so it is emptied here to keep earlier entries out of the
    // next one.
    test::Recorded().clear();
  }
  CometFrame& frame = TheCometFrame();
  std::vector<uint8_t> pageIcon = test::ReadAsset("page.ico");
};

// An empty optional leaves the choice to Attach, while a given 0 is a value of its own:
// Options({}, 0) asks for no status strip, whereas Options({}, {}) gets the default of 26.
FrameOptions Options(std::optional<int> banner, std::optional<int> status, std::optional<bool> minimizeBox = {},
                     std::optional<bool> maximizeBox = {}, bool help = false, bool mainMenu = false) {
  FrameOptions options;
  options.bannerHeight = banner;
  options.statusHeight = status;
  options.minimizeBox = minimizeBox;
  options.maximizeBox = maximizeBox;
  options.helpButton = help;
  options.mainMenuButton = mainMenu;
  return options;
}

// The frame windows of these tests are never shown, so a page's own visibility is its style bit.
bool Shown(HWND page) { return (GetWindowLongPtrW(page, GWL_STYLE) & WS_VISIBLE) != 0; }

// Keeps the order of the items and skips the other kinds, so the status item and page tabs never
// show up in the list.
std::vector<int> ButtonCodes(FrameRecord& record) {
  std::vector<int> codes;
  for (const FrameItem& item : record.items) {
    if (item.kind == kCaptionButton) codes.push_back(item.button);
  }
  return codes;
}

TEST_F(CometFrameTest, AttachAppliesDefaultsAndClamps) {
  struct Case {
    const char* name;
    FrameOptions options;
    DWORD style;
    int banner;
    int status;
    std::vector<int> buttons;
    bool statusItem;
  } cases[] = {
      {"defaults from an overlapped window", {}, WS_OVERLAPPEDWINDOW, 80, 26, {1, 3, 2, 4}, true},
      {"application's options",
       Options({}, {}, true, true, true),
       WS_POPUP | WS_SYSMENU,
       80,
       26,
       {1, 3, 2, 4, 7},
       true},
      {"low banner, no status", Options(10, 0), WS_POPUP, 26, 0, {1}, false},
      {"all buttons", Options({}, {}, true, true, true, true), WS_POPUP, 80, 26, {1, 3, 2, 4, 5, 7}, true},
      {"no maximize from the window's style", {}, WS_OVERLAPPED | WS_SYSMENU | WS_MINIMIZEBOX, 80, 26, {1, 4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestWindow window(400, 300, c.style);
    ASSERT_TRUE(frame.Attach(window.get(), c.options));
    FrameRecord* record = LookupRecord(window.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(ReadInt(window.get(), kBannerHeight), c.banner);
    EXPECT_EQ(ReadInt(window.get(), kStatusHeight), c.status);
    EXPECT_EQ(ButtonCodes(*record), c.buttons);
    EXPECT_EQ(record->statusItem != 0, c.statusItem);
    if (c.statusItem) {
      EXPECT_EQ(record->Item(record->statusItem)->kind, kStatusText);
    }
    EXPECT_EQ(record->hotItem, -1);
    EXPECT_EQ(record->pressedItem, -1);
    EXPECT_EQ(record->nextTabX, 5);
    EXPECT_EQ(ReadInt(window.get(), kMinWidth), 150);
    EXPECT_EQ(ReadInt(window.get(), kMinHeight), 100);
    EXPECT_EQ(ReadInt(window.get(), kSizeBox), 0);
    const LONG_PTR style = GetWindowLongPtrW(window.get(), GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, 0);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_EQ(GetWindowLongPtrW(window.get(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&FrameWndProc));
    EXPECT_EQ(ReadProperty(window.get(), kOldProcProperty), reinterpret_cast<LONG_PTR>(test::RecordingProc()));
    EXPECT_EQ(ReadInt(window.get(), kDuiIndex), TheFrameTable().Find(window.get()));
  }
}

TEST_F(CometFrameTest, AttachRefusesANonWindowAndTakesAWindowOverOnce) {
  // The number is meant to name no existing window, so Attach has to answer false rather than make
  // a record for it.
  EXPECT_FALSE(frame.Attach(reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x7FFF0)), {}));
  test::TestWindow window(400, 300);
  const int before = TheFrameTable().frameCount();
  ASSERT_TRUE(frame.Attach(window.get(), Options({}, {}, {}, {}, true)));
  // A second Attach takes the new heights, yet adds neither a second record nor a second set of
  // items.
  ASSERT_TRUE(frame.Attach(window.get(), Options(60, 30, {}, {}, true)));
  EXPECT_EQ(TheFrameTable().frameCount(), before + 1);
  FrameRecord* record = LookupRecord(window.get());
  EXPECT_EQ(record->itemCount(), 6);  // close, maximize, restore, minimize, help, status
  EXPECT_EQ(ReadInt(window.get(), kBannerHeight), 60);
  EXPECT_EQ(ReadInt(window.get(), kStatusHeight), 30);
  // The saved procedure must still be the first one. Had the second Attach saved the current one,
  // FrameWndProc would be recorded as its own predecessor.
  EXPECT_EQ(ReadProperty(window.get(), kOldProcProperty), reinterpret_cast<LONG_PTR>(test::RecordingProc()));
}

TEST_F(CometFrameTest, MaximizeAndRestoreShareOnePlaceAndOnlyOneIsVisible) {
  test::TestWindow window(529, 473);
  ASSERT_TRUE(frame.Attach(window.get(), {}));
  FrameRecord* record = LookupRecord(window.get());
  // Item takes a place in the list, not a button code: the second item is the maximize button,
  // whose code is 3, and the third is restore, whose code is 2.
  FrameItem* maximize = record->Item(2);
  FrameItem* restore = record->Item(3);
  ASSERT_EQ(maximize->button, kMaximizeButton);
  ASSERT_EQ(restore->button, kRestoreButton);
  EXPECT_EQ(maximize->visible, 1);
  EXPECT_EQ(restore->visible, 0);
  EXPECT_EQ(maximize->x, restore->x);
  // Close, Maximize/Restore and Minimize from the right edge.
  EXPECT_EQ(record->Item(1)->x, 529 - 45);
  // Buttons step left by 27 pixels: in a window 529 wide they start at 484, 457 and 430. Restore
  // adds no step of its own because it lies on the maximize button.
  EXPECT_EQ(maximize->x, 529 - 72);
  EXPECT_EQ(record->Item(4)->x, 529 - 99);
  EXPECT_EQ(record->Item(1)->rect.right, 529 - 5);

  // Called directly, without maximizing the window, so this covers the property and the two
  // visible flags that must change together.
  UpdateMaximizeState(window.get(), true);
  EXPECT_EQ(ReadInt(window.get(), kMaximize), 1);
  EXPECT_EQ(maximize->visible, 0);
  EXPECT_EQ(restore->visible, 1);
  UpdateMaximizeState(window.get(), false);
  EXPECT_EQ(ReadInt(window.get(), kMaximize), 0);
  EXPECT_EQ(maximize->visible, 1);
  EXPECT_EQ(restore->visible, 0);
}

TEST_F(CometFrameTest, PagesGetTabsInARowAndTheirWindowsBecomeHiddenChildren) {
  test::TestWindow window(529, 473);
  ASSERT_TRUE(frame.Attach(window.get(), Options(40, {})));
  EXPECT_EQ(ReadInt(window.get(), kBannerHeight), 40);

  // Declared after the frame window, so these page windows are released before their parent when
  // the test ends.
  std::vector<std::unique_ptr<test::TestWindow>> owned;
  for (int i = 0; i < 8; ++i) {
    // One page starts as a visible pop-up; the others as hidden ones.
    const DWORD visible = i == 0 ? WS_VISIBLE : 0;
    owned.push_back(std::make_unique<test::TestWindow>(300, 200, WS_POPUP | WS_CAPTION | visible));
    const std::string title = kGirls + std::to_string(i);
    ASSERT_TRUE(frame.AddPage(window.get(), title, Bytes(pageIcon), owned.back()->get()));
  }
  // The first page raises the banner from 40 to 80. A tab starts at 27 and is 52 high, so it ends
  // at 79 and would not fit in the lower banner.
  EXPECT_EQ(ReadInt(window.get(), kBannerHeight), 80);
  FrameRecord* record = LookupRecord(window.get());
  EXPECT_EQ(record->pageCount, 8);
  // Each tab takes 62 pixels, 60 for itself and 2 for the gap, so after eight tabs the next would
  // start at 501.
  EXPECT_EQ(record->nextTabX, 5 + 8 * 62);
  std::vector<int> xs;
  for (const FrameItem& item : record->items) {
    if (item.kind != kPageTab) continue;
    xs.push_back(item.x);
    EXPECT_EQ(item.y, 27);
    EXPECT_EQ(item.width, 60);
    EXPECT_EQ(item.height, 52);
    // The first tab, the one at 5, is marked as selected on being added. Its window stays hidden
    // all the same until SelectPage is called.
    EXPECT_EQ(item.selected, item.x == 5 ? 1 : 0);
    EXPECT_NE(item.icon, nullptr);
    EXPECT_NE(item.icon, TheDrawingResources().defaultPageIcon.get());
  }
  EXPECT_EQ(xs, (std::vector<int>{5, 67, 129, 191, 253, 315, 377, 439}));
  for (const auto& page : owned) {
    EXPECT_EQ(GetParent(page->get()), window.get());
    const LONG_PTR style = GetWindowLongPtrW(page->get(), GWL_STYLE);
    EXPECT_NE(style & WS_CHILD, 0);
    // A child window must not keep WS_POPUP, and the caption goes because the page now lies inside
    // the frame.
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION), 0);
    EXPECT_FALSE(Shown(page->get()));
    // Its tree was skinned.
    EXPECT_EQ(GetWindowLongPtrW(page->get(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&ContainerProc));
  }
  EXPECT_FALSE(frame.AddPage(reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x7FFF0)), kBoys, {}));
}

TEST_F(CometFrameTest, PageIconFallsBackToTheDefaultAndTakesFourBytesAsAHandle) {
  test::TestWindow window(529, 473);
  ASSERT_TRUE(frame.Attach(window.get(), {}));
  // This icon is shared and owned by the system, so nobody may destroy it, including the frame
  // that is handed its value.
  HICON shared = LoadIconW(nullptr, IDI_APPLICATION);
  // Window system handles have only 32 significant bits even in a 64-bit process, so four bytes
  // can carry one. They are written lowest byte first: 0x00010027 becomes 27 00 01 00.
  const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(shared));
  const std::vector<uint8_t> handleBytes = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  // Far longer than four bytes, so it cannot pass as a handle, and no icon can be made from it.
  const std::vector<uint8_t> broken(100, 0x01);
  struct Case {
    const char* title;
    std::vector<uint8_t> bytes;
    HICON expected;
  } cases[] = {
      {"empty", {}, TheDrawingResources().defaultPageIcon.get()},
      {"broken", broken, TheDrawingResources().defaultPageIcon.get()},
      {"handle", handleBytes, shared},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(frame.AddPage(window.get(), c.title, Bytes(c.bytes)));
    FrameRecord* record = LookupRecord(window.get());
    // AddPage appends its tab at the end, so the last item is the page just added.
    EXPECT_EQ(record->items.back().icon, c.expected) << c.title;
  }
}

TEST_F(CometFrameTest, SelectPageShowsEveryMatchAndUnmarksTheRest) {
  test::TestWindow window(529, 473);
  test::TestWindow first(100, 100, WS_POPUP), second(100, 100, WS_POPUP), third(100, 100, WS_POPUP);
  ASSERT_TRUE(frame.Attach(window.get(), {}));
  ASSERT_TRUE(frame.AddPage(window.get(), kGirls, Bytes(pageIcon), first.get()));
  ASSERT_TRUE(frame.AddPage(window.get(), kBoys, Bytes(pageIcon), second.get()));
  ASSERT_TRUE(frame.AddPage(window.get(), kBoys, Bytes(pageIcon), third.get()));
  FrameRecord* record = LookupRecord(window.get());
  // Reads the marks afresh at each call, in tab order, so one lambda serves before and after a
  // selection.
  auto selected = [&] {
    std::vector<int> marks;
    for (const FrameItem& item : record->items) {
      if (item.kind == kPageTab) marks.push_back(item.selected);
    }
    return marks;
  };

  ASSERT_TRUE(frame.SelectPage(window.get(), kGirls));
  EXPECT_TRUE(Shown(first.get()));
  // The property names the page window now on display.
  EXPECT_EQ(ReadHandle<HWND>(window.get(), kChildWindow), first.get());
  RECT placed{};
  GetWindowRect(first.get(), &placed);
  RECT outer{};
  GetWindowRect(window.get(), &outer);
  // Screen positions are subtracted, so the place of the frame on the desktop does not matter. The
  // page covers 3 to 526 across and 81 to 444 down, which leaves 3 pixels to the right edge and 3
  // above the status strip that starts at 447.
  EXPECT_EQ(placed.left - outer.left, 3);
  EXPECT_EQ(placed.top - outer.top, 81);
  EXPECT_EQ(placed.right - placed.left, 529 - 6);
  EXPECT_EQ(placed.bottom - placed.top, 473 - 80 - 26 - 4);

  // Two pages with one title: both marked and shown in turn, the later one stays visible.
  ASSERT_TRUE(frame.SelectPage(window.get(), kBoys));
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 1}));
  EXPECT_FALSE(Shown(first.get()));
  EXPECT_FALSE(Shown(second.get()));
  EXPECT_TRUE(Shown(third.get()));

  // An unknown title must be noticed before anything is unmarked or hidden, otherwise the frame
  // would end up with no page shown.
  EXPECT_FALSE(frame.SelectPage(window.get(), "none"));
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 1}));
  EXPECT_TRUE(Shown(third.get()));
}

TEST_F(CometFrameTest, RemovePageClosesTheGapInTheTabRow) {
  test::TestWindow window(529, 473);
  ASSERT_TRUE(frame.Attach(window.get(), {}));
  for (const char* title : {"a", "b", "c", "b"}) ASSERT_TRUE(frame.AddPage(window.get(), title, Bytes(pageIcon)));
  FrameRecord* record = LookupRecord(window.get());
  const int before = record->itemCount();
  // The number of the last item, which names nothing once an item is removed. RemovePage has to
  // reset it, or the hot number would point past the end.
  record->hotItem = before;
  ASSERT_TRUE(frame.RemovePage(window.get(), "b"));
  EXPECT_FALSE(frame.RemovePage(window.get(), "zz"));
  EXPECT_EQ(record->itemCount(), before - 1);
  std::vector<std::pair<std::string, int>> tabs;
  for (const FrameItem& item : record->items) {
    if (item.kind == kPageTab) tabs.emplace_back(item.text, item.x);
  }
  // Only the first "b", at 67, goes. "c" moves from 129 to 67 and the second "b" from 191 to 129,
  // which leaves 191 for the next tab.
  EXPECT_EQ(tabs, (std::vector<std::pair<std::string, int>>{{"a", 5}, {"c", 67}, {"b", 129}}));
  EXPECT_EQ(record->nextTabX, 5 + 3 * 62);
  // Numbers follow the new places, so hit tests name the right item.
  for (int i = 1; i <= record->itemCount(); ++i) EXPECT_EQ(record->Item(i)->index, i);
  EXPECT_EQ(record->hotItem, -1);
  // The count stays at four after the removal, so it is not the number of tabs now in the row.
  EXPECT_EQ(record->pageCount, 4);
}

TEST_F(CometFrameTest, StatusTextIsKeptAndIgnoredWithoutAStatusStrip) {
  test::TestWindow window(529, 473), bare(300, 200);
  ASSERT_TRUE(frame.Attach(window.get(), {}));
  ASSERT_TRUE(frame.Attach(bare.get(), Options({}, 0)));
  const std::string notice =
      "\xCC\xE1\xCA\xBE\xA3\xBA"
      "ok";  // 提示：ok
  frame.SetStatusText(window.get(), notice);
  FrameRecord* record = LookupRecord(window.get());
  EXPECT_EQ(record->Item(record->statusItem)->text, notice);

  const int itemsBefore = LookupRecord(bare.get())->itemCount();
  frame.SetStatusText(bare.get(), notice);
  for (const FrameItem& item : LookupRecord(bare.get())->items) EXPECT_TRUE(item.text.empty());
  EXPECT_EQ(LookupRecord(bare.get())->itemCount(), itemsBefore);
}

TEST_F(CometFrameTest, StatusTextFromAWorkerIsAppliedOnTheWindowsThread) {
  test::TestWindow window(529, 473);
  ASSERT_TRUE(frame.Attach(window.get(), {}));
  FrameRecord* record = LookupRecord(window.get());
  const HWND target = window.get();
  // The worker is joined before any message is handled. If SetStatusText waited for the window's
  // thread, that thread would be stuck in join and neither could go on.
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) frame.SetStatusText(target, "page " + std::to_string(i));
  });
  worker.join();
  // Nothing reaches the item before the window's thread looks at its messages.
  EXPECT_TRUE(record->Item(record->statusItem)->text.empty());
  test::PumpMessages();
  // The texts are applied in the order they were set, so the last of the fifty is what remains.
  EXPECT_EQ(record->Item(record->statusItem)->text, "page 49");
}

TEST_F(CometFrameTest, StatusTextForAWindowGoneMeanwhileIsDropped) {
  test::TestWindow live(200, 100), doomed(200, 100);
  ASSERT_TRUE(frame.Attach(live.get(), {}));
  ASSERT_TRUE(frame.Attach(doomed.get(), {}));
  const HWND kept = live.get(), gone = doomed.get();
  std::thread worker([&] {
    frame.SetStatusText(kept, "kept");
    frame.SetStatusText(gone, "late");
  });
  worker.join();
  // Destroyed after its text was set but before messages are pumped, which is the moment when a
  // late text could reach a wrong or dead record.
  doomed.Destroy();
  test::PumpMessages();
  FrameRecord* record = LookupRecord(kept);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Item(record->statusItem)->text, "kept");
  // No frame, the gone one's included if its record outlived it, shows the late text.
  for (int i = 1; i <= TheFrameTable().frameCount(); ++i) {
    FrameRecord* other = TheFrameTable().At(i);
    // Frames left by other tests may have no status strip, so a null item is accepted here.
    const FrameItem* status = other->Item(other->statusItem);
    EXPECT_TRUE(!status || status->text != "late") << i;
  }
}

TEST_F(CometFrameTest, FaceColourRepaintsOnlyWhenItChanges) {
  test::TestWindow window(300, 200);
  ASSERT_TRUE(frame.Attach(window.get(), {}));
  // Sets a known start, since the colour is shared by the process. The two calls after the count
  // is taken ask for the same colour, once by the special value and once by its RGB, and neither
  // may rebuild.
  frame.SetFaceColor(kSystemFaceColor);
  EXPECT_EQ(frame.GetFaceColor(), GetSysColor(COLOR_BTNFACE));
  long rebuilds = RebuildCount();
  frame.SetFaceColor(kSystemFaceColor);
  frame.SetFaceColor(GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(RebuildCount(), rebuilds);

  frame.SetFaceColor(RGB(255, 255, 255));
  EXPECT_EQ(frame.GetFaceColor(), RGB(255, 255, 255));
  EXPECT_GT(RebuildCount(), rebuilds);
  LOGBRUSH brush{};
  // The colour lives twice, in a GDI brush and in a GDI+ fill, and both have to follow a change.
  GetObjectW(TheSharedGdi().faceBrush.get(), sizeof(brush), &brush);
  EXPECT_EQ(brush.lbColor, RGB(255, 255, 255));
  Gdiplus::ARGB fill = 0;
  gp::GdipGetSolidFillColor(TheDrawingResources().faceFill.get(), &fill);
  EXPECT_EQ(fill, 0xFFFFFFFFu);
  // Puts the system colour back for the tests that run after this one.
  frame.SetFaceColor(kSystemFaceColor);
}

TEST_F(CometFrameTest, EnableSizingAndHandlersNeedTheRightWindow) {
  test::TestWindow window(300, 200), stranger(300, 200);
  ASSERT_TRUE(frame.Attach(window.get(), {}));
  // No Attach was made for this window, so there is no record to make sizable.
  EXPECT_FALSE(frame.EnableSizing(stranger.get()));
  ASSERT_TRUE(frame.EnableSizing(window.get(), 320));
  EXPECT_EQ(ReadInt(window.get(), kSizeBox), 1);
  EXPECT_EQ(ReadInt(window.get(), kMinWidth), 320);
  // The height was left out of the call and keeps the 100 that Attach set.
  EXPECT_EQ(ReadInt(window.get(), kMinHeight), 100);
  EXPECT_NE(GetWindowLongPtrW(window.get(), GWL_STYLE) & WS_THICKFRAME, 0);

  // Handlers are stored even on windows without a record.
  FrameEventHandler handler = [](int32_t, int32_t, int32_t) -> int32_t { return 0; };
  frame.SetHelpClickHandler(stranger.get(), handler);
  frame.SetMainMenuClickHandler(window.get(), handler);
  EXPECT_EQ(ReadProperty(stranger.get(), kHelpClick), reinterpret_cast<LONG_PTR>(handler));
  EXPECT_EQ(ReadProperty(window.get(), kMainMenuClick), reinterpret_cast<LONG_PTR>(handler));
}

// Turns control skinning on for the rest of the process, so it comes last.
TEST_F(CometFrameTest, SkinChildControlsSkinsFramesNowAndLater) {
  test::TestWindow early(300, 200), late(300, 200);
  ASSERT_TRUE(frame.Attach(early.get(), {}));
  HWND earlyButton = test::MakeChild(early.get(), L"Button", L"a", BS_PUSHBUTTON, 10, 100, 60, 24);
  HWND lateButton = test::MakeChild(late.get(), L"Button", L"b", BS_PUSHBUTTON, 10, 100, 60, 24);
  // A premise: if an earlier test had turned skinning on, the checks on the second window would
  // prove nothing.
  ASSERT_FALSE(SkinControlsEnabled());
  frame.SkinChildControls();
  EXPECT_TRUE(SkinControlsEnabled());
  // The low four bits of a button's style hold its type, so the mask leaves out unrelated style
  // bits.
  EXPECT_EQ(GetWindowLongPtrW(earlyButton, GWL_STYLE) & 0x0F, BS_OWNERDRAW);
  // The frame window keeps its own procedure.
  EXPECT_EQ(GetWindowLongPtrW(early.get(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&FrameWndProc));
  // Skinning is on by now, but this window has no frame yet and its button stays as it was until
  // Attach.
  EXPECT_EQ(GetWindowLongPtrW(lateButton, GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  ASSERT_TRUE(frame.Attach(late.get(), {}));
  EXPECT_EQ(GetWindowLongPtrW(lateButton, GWL_STYLE) & 0x0F, BS_OWNERDRAW);
}

}  // namespace
}  // namespace pictavo
