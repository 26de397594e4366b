#include <gtest/gtest.h>

#include <thread>

#include "frame/comet_frame.h"
#include "frame/object/frame_properties.h"
#include "frame/object/frame_table.h"
#include "frame/object/page_display.h"
#include "frame/paint/frame_rebuild.h"
#include "frame/resources/drawing_resources.h"
#include "frame/wndproc/frame_wndproc.h"
#include "tests/frame/frame_test_support.h"

namespace pictavo {
namespace {

using namespace frame_prop;
using test::Bytes;
using test::CountRecorded;

constexpr int W = 529, H = 473;

int helpClicks = 0;
int menuClicks = 0;
int firstTabClicks = 0;
int secondTabClicks = 0;
int32_t OnHelp(int32_t a, int32_t b, int32_t c) { return helpClicks += 1 + a + b + c; }
int32_t OnMenu(int32_t a, int32_t b, int32_t c) { return menuClicks += 1 + a + b + c; }
int32_t OnFirstTab(int32_t, int32_t, int32_t) { return ++firstTabClicks; }
int32_t OnSecondTab(int32_t, int32_t, int32_t) { return ++secondTabClicks; }

class FrameWndProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureFrameResources();
    helpClicks = menuClicks = firstTabClicks = secondTabClicks = 0;
    FrameOptions options;
    options.minimizeBox = true;
    options.maximizeBox = true;
    options.helpButton = true;
    options.mainMenuButton = true;
    ASSERT_TRUE(TheCometFrame().Attach(frame(), options));
    TheCometFrame().SetHelpClickHandler(frame(), OnHelp);
    TheCometFrame().SetMainMenuClickHandler(frame(), OnMenu);
    record = LookupRecord(frame());
    test::PumpMessages();
    test::Recorded().clear();
  }
  HWND frame() const { return window.get(); }
  LRESULT Send(UINT message, int x, int y, WPARAM wParam = 0) {
    return SendMessageW(frame(), message, wParam, MAKELPARAM(x, y));
  }
  FrameItem& Button(int code) {
    for (FrameItem& item : record->items) {
      if (item.kind == kCaptionButton && item.button == code) return item;
    }
    throw std::logic_error("no such button");
  }
  static POINT Centre(const FrameItem& item) { return {item.x + item.width / 2, item.y + item.height / 2}; }
  void Click(const FrameItem& item) {
    const POINT p = Centre(item);
    Send(WM_MOUSEMOVE, p.x, p.y);
    Send(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
    Send(WM_LBUTTONUP, p.x, p.y);
    test::PumpMessages();
  }

  test::TestWindow window{W, H};
  FrameRecord* record = nullptr;
};

TEST_F(FrameWndProcTest, CaptionButtonsRunTheirCommands) {
  struct Case {
    int button;
    WPARAM command;
    int* handlerCount;
  } cases[] = {{kCloseButton, SC_CLOSE, nullptr},       {kMinimizeButton, SC_MINIMIZE, nullptr},
               {kMaximizeButton, SC_MAXIMIZE, nullptr}, {kHelpButton, 0, &helpClicks},
               {kMainMenuButton, 0, &menuClicks}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    test::Recorded().clear();
    const int before = c.handlerCount ? *c.handlerCount : 0;
    Click(Button(c.button));
    if (c.handlerCount) {
      EXPECT_EQ(*c.handlerCount, before + 1);
      EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, SC_CLOSE) + CountRecorded(frame(), WM_SYSCOMMAND, SC_MINIMIZE) +
                    CountRecorded(frame(), WM_SYSCOMMAND, SC_MAXIMIZE),
                0);
    } else if (c.command == SC_MAXIMIZE) {
      // The frame maximises by itself and says so; back to normal for the next case.
      EXPECT_EQ(ReadInt(frame(), kMaximize), 1);
      SendMessageW(frame(), WM_SYSCOMMAND, SC_RESTORE, 0);
      EXPECT_EQ(ReadInt(frame(), kMaximize), 0);
    } else {
      EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, c.command), 1);
    }
    EXPECT_EQ(record->pressedItem, -1);
  }
  // Restore only while maximized; it sits where Maximize was.
  UpdateMaximizeState(frame(), true);
  test::Recorded().clear();
  Click(Button(kRestoreButton));
  EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, SC_RESTORE), 1);
}

TEST_F(FrameWndProcTest, PressMoveAwayAndReleaseFiresNothing) {
  FrameItem& close = Button(kCloseButton);
  const POINT p = Centre(close);
  Send(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
  // The frame keeps the press to itself.
  EXPECT_EQ(CountRecorded(frame(), WM_LBUTTONDOWN, MK_LBUTTON), 0);
  EXPECT_EQ(close.pressed, 1);
  EXPECT_EQ(record->pressedItem, close.index);
  // While the press is pending the hover does not follow the mouse.
  Send(WM_MOUSEMOVE, 200, 200, MK_LBUTTON);
  EXPECT_EQ(record->hotItem, -1);
  Send(WM_LBUTTONUP, 200, 200);
  test::PumpMessages();
  EXPECT_EQ(close.pressed, 0);
  EXPECT_EQ(record->pressedItem, -1);
  EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, SC_CLOSE), 0);
}

TEST_F(FrameWndProcTest, LeavingTheWindowCancelsAPress) {
  FrameItem& help = Button(kHelpButton);
  const POINT p = Centre(help);
  Send(WM_MOUSEMOVE, p.x, p.y);
  Send(WM_LBUTTONDOWN, p.x, p.y, MK_LBUTTON);
  EXPECT_EQ(help.hover, 1);
  Send(WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(help.pressed, 0);
  EXPECT_EQ(help.hover, 0);
  EXPECT_EQ(record->pressedItem, -1);
  EXPECT_EQ(record->hotItem, -1);
  EXPECT_EQ(ReadInt(frame(), kTracking), 0);
  Send(WM_LBUTTONUP, p.x, p.y);
  EXPECT_EQ(helpClicks, 0);
}

TEST_F(FrameWndProcTest, HoverMovesWithoutRebuildingTheFrame) {
  const long rebuilds = RebuildCount();
  FrameItem& close = Button(kCloseButton);
  FrameItem& minimize = Button(kMinimizeButton);
  Send(WM_MOUSEMOVE, Centre(close).x, Centre(close).y);
  EXPECT_EQ(close.hover, 1);
  EXPECT_EQ(record->hotItem, close.index);
  EXPECT_EQ(ReadInt(frame(), kTracking), 1);
  Send(WM_MOUSEMOVE, Centre(minimize).x, Centre(minimize).y);
  EXPECT_EQ(close.hover, 0);
  EXPECT_EQ(minimize.hover, 1);
  // Over the status text nothing is hot and the message goes on.
  test::Recorded().clear();
  Send(WM_MOUSEMOVE, 100, H - 10);
  EXPECT_EQ(minimize.hover, 0);
  EXPECT_EQ(record->hotItem, -1);
  EXPECT_EQ(CountRecorded(frame(), WM_MOUSEMOVE, 0), 1);
  EXPECT_EQ(RebuildCount(), rebuilds);
}

TEST_F(FrameWndProcTest, TabClicksSwitchPagesButNotToTheCurrentOne) {
  test::TestWindow first(100, 100, WS_POPUP), second(100, 100, WS_POPUP);
  const auto icon = test::ReadAsset("page.ico");
  ASSERT_TRUE(TheCometFrame().AddPage(frame(), "one", Bytes(icon), first.get(), OnFirstTab));
  ASSERT_TRUE(TheCometFrame().AddPage(frame(), "two", Bytes(icon), second.get(), OnSecondTab));
  ASSERT_TRUE(TheCometFrame().SelectPage(frame(), "one"));
  FrameItem* tabOne = record->Item(record->itemCount() - 1);
  FrameItem* tabTwo = record->Item(record->itemCount());

  Click(*tabOne);
  EXPECT_EQ(firstTabClicks, 0);
  Click(*tabTwo);
  EXPECT_EQ(secondTabClicks, 1);
  EXPECT_EQ(tabTwo->selected, 1);
  EXPECT_EQ(tabOne->selected, 0);
  EXPECT_EQ(ReadHandle<HWND>(frame(), kChildWindow), second.get());
  EXPECT_NE(GetWindowLongPtrW(second.get(), GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_EQ(GetWindowLongPtrW(first.get(), GWL_STYLE) & WS_VISIBLE, 0);
  Click(*tabTwo);
  EXPECT_EQ(secondTabClicks, 1);
}

TEST_F(FrameWndProcTest, BannerAndStatusStripMoveTheWindow) {
  struct Case {
    const char* where;
    int x, y;
    bool maximized;
    bool moves;
  } cases[] = {
      {"banner", 300, 60, false, true},
      {"status text", 100, H - 10, false, true},
      {"page panel", 300, 200, false, false},
      {"banner while maximized", 300, 60, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    WriteInt(frame(), kMaximize, c.maximized ? 1 : 0);
    test::Recorded().clear();
    Send(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
    EXPECT_EQ(CountRecorded(frame(), WM_LBUTTONDOWN, MK_LBUTTON), c.moves ? 0 : 1);
    // No move while the mouse stays within the drag threshold, so that a double-click
    // still reaches the window; past it the system takes over.
    Send(WM_MOUSEMOVE, c.x + GetSystemMetrics(SM_CXDRAG), c.y - GetSystemMetrics(SM_CYDRAG), MK_LBUTTON);
    EXPECT_EQ(CountRecorded(frame(), WM_NCLBUTTONDOWN, HTCAPTION), 0);
    Send(WM_MOUSEMOVE, c.x + GetSystemMetrics(SM_CXDRAG) + 1, c.y, MK_LBUTTON);
    EXPECT_EQ(CountRecorded(frame(), WM_NCLBUTTONDOWN, HTCAPTION), c.moves ? 1 : 0);
    EXPECT_EQ(record->pressedItem, -1);
    Send(WM_LBUTTONUP, c.x, c.y);
    // A press released without moving never moves the window.
    test::Recorded().clear();
    Send(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
    Send(WM_LBUTTONUP, c.x, c.y);
    Send(WM_MOUSEMOVE, c.x + 50, c.y, 0);
    EXPECT_EQ(CountRecorded(frame(), WM_NCLBUTTONDOWN, HTCAPTION), 0);
  }
  WriteInt(frame(), kMaximize, 0);
}

TEST_F(FrameWndProcTest, DoubleClickTogglesMaximizeOnlyOnBannerOrStatusStrip) {
  test::TestWindow plain(W, H);
  FrameOptions noMaximize;
  noMaximize.maximizeBox = false;
  ASSERT_TRUE(TheCometFrame().Attach(plain.get(), noMaximize));
  const POINT close = Centre(Button(kCloseButton));
  struct Case {
    const char* where;
    HWND window;
    int x, y;
    bool toggles;
  } cases[] = {
      {"banner", frame(), 300, 60, true},
      {"status strip", frame(), 100, H - 10, true},
      {"caption button", frame(), static_cast<int>(close.x), static_cast<int>(close.y), false},
      {"page panel", frame(), 300, 200, false},
      {"frame without maximize box", plain.get(), 300, 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    test::Recorded().clear();
    SendMessageW(c.window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    test::PumpMessages();
    EXPECT_EQ(ReadInt(c.window, kMaximize), c.toggles ? 1 : 0);
    EXPECT_EQ(CountRecorded(c.window, WM_LBUTTONDBLCLK, MK_LBUTTON), c.toggles ? 0 : 1);
    SendMessageW(c.window, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

TEST_F(FrameWndProcTest, BordersOfASizableFrameAnswerSizingCodes) {
  // Sizing off: the saved procedure answers.
  RECT r{};
  GetWindowRect(frame(), &r);
  test::Recorded().clear();
  SendMessageW(frame(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 1, r.top + 1));
  EXPECT_EQ(CountRecorded(frame(), WM_NCHITTEST, 0), 1);

  ASSERT_TRUE(TheCometFrame().EnableSizing(frame()));
  struct Case {
    int x, y;
    LRESULT code;
  } cases[] = {
      {r.left + 10, r.top + 10, HTTOPLEFT},        {r.right - 10, r.top, HTTOPRIGHT},
      {r.left, r.bottom - 10, HTBOTTOMLEFT},       {r.right - 1, r.bottom - 1, HTBOTTOMRIGHT},
      {r.left + 3, r.top + 100, HTLEFT},           {r.right - 3, r.top + 100, HTRIGHT},
      {r.left + 100, r.top + 3, HTTOP},            {r.left + 100, r.bottom - 3, HTBOTTOM},
      {r.left + 11, r.top + 3, HTTOP},             {r.left + 3, r.top + 11, HTLEFT},
      {r.left + 4, r.top + 50, HTCLIENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageW(frame(), WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.code) << c.x - r.left << "," << c.y - r.top;
  }
  test::Recorded().clear();
  SendMessageW(frame(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 100, r.top + 100));
  EXPECT_EQ(CountRecorded(frame(), WM_NCHITTEST, 0), 1);

  // A button-down on a border starts the matching system sizing.
  const std::pair<WPARAM, WPARAM> sizing[] = {{HTLEFT, SC_SIZE + 1},     {HTRIGHT, SC_SIZE + 2},
                                              {HTTOP, SC_SIZE + 3},      {HTTOPLEFT, SC_SIZE + 4},
                                              {HTTOPRIGHT, SC_SIZE + 5}, {HTBOTTOM, SC_SIZE + 6},
                                              {HTBOTTOMLEFT, SC_SIZE + 7}, {HTBOTTOMRIGHT, SC_SIZE + 8}};
  for (const auto& [hit, command] : sizing) {
    test::Recorded().clear();
    SendMessageW(frame(), WM_NCLBUTTONDOWN, hit, 0);
    EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, command), 1) << hit;
    EXPECT_EQ(CountRecorded(frame(), WM_NCLBUTTONDOWN, hit), 1);
  }
  EXPECT_EQ(SendMessageW(frame(), WM_SETCURSOR, reinterpret_cast<WPARAM>(frame()), MAKELPARAM(HTLEFT, WM_MOUSEMOVE)),
            1);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));

  // Maximised by the frame the system does not know the window is maximised, so the frame
  // itself keeps it from being sized or moved: no sizing codes, no size or move commands.
  SendMessageW(frame(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_EQ(ReadInt(frame(), kMaximize), 1);
  GetWindowRect(frame(), &r);
  for (const POINT p : {POINT{r.left + 1, r.top + 1}, POINT{r.left + 1, r.top + 100}, POINT{r.right - 1, r.bottom - 1}}) {
    const LRESULT hit = SendMessageW(frame(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    EXPECT_FALSE(hit >= HTLEFT && hit <= HTBOTTOMRIGHT) << hit;
  }
  test::Recorded().clear();
  for (const WPARAM command : {WPARAM{SC_SIZE + 1}, WPARAM{SC_SIZE + 8}, WPARAM{SC_MOVE}, WPARAM{SC_MOVE + 2}}) {
    SendMessageW(frame(), WM_SYSCOMMAND, command, 0);
    EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, command), 0) << command;
  }
  SendMessageW(frame(), WM_SYSCOMMAND, SC_RESTORE, 0);
  test::Recorded().clear();
  SendMessageW(frame(), WM_SYSCOMMAND, SC_SIZE + 1, 0);
  EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, SC_SIZE + 1), 1);
}

TEST_F(FrameWndProcTest, SizeLimitsControlColoursAndMinimizeBookkeeping) {
  MINMAXINFO limits{};
  SendMessageW(frame(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(limits.ptMinTrackSize.x, 150);
  EXPECT_EQ(limits.ptMinTrackSize.y, 100);
  EXPECT_EQ(limits.ptMaxSize.x, work.right - work.left);
  EXPECT_EQ(limits.ptMaxPosition.y, work.top);

  for (UINT message : {WM_CTLCOLORBTN, WM_CTLCOLORSTATIC, WM_CTLCOLORDLG, WM_CTLCOLORMSGBOX}) {
    EXPECT_EQ(SendMessageW(frame(), message, 0, 0), reinterpret_cast<LRESULT>(TheSharedGdi().faceBrush.get()));
  }

  RECT normal{};
  GetWindowRect(frame(), &normal);
  auto bounds = [&] {
    RECT now{};
    GetWindowRect(frame(), &now);
    return now;
  };
  // Maximised, the frame takes the whole work area itself.
  SendMessageW(frame(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_EQ(ReadInt(frame(), kMaximize), 1);
  EXPECT_EQ(Button(kRestoreButton).visible, 1);
  RECT now = bounds();
  EXPECT_TRUE(EqualRect(&now, &work)) << now.left << "," << now.top << " " << now.right << "," << now.bottom;
  EXPECT_EQ(ReadInt(frame(), kBuiltWidth), work.right - work.left);
  SendMessageW(frame(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);  // a second one changes nothing
  SendMessageW(frame(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(ReadInt(frame(), kMinimize), 1);
  const long rebuilds = RebuildCount();
  SendMessageW(frame(), WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(160, 28));
  EXPECT_EQ(RebuildCount(), rebuilds);
  // (This window's own procedure swallows system commands, so it never was minimised.)
  SendMessageW(frame(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(ReadInt(frame(), kMinimize), 0);
  EXPECT_EQ(ReadInt(frame(), kMaximize), 0);
  EXPECT_EQ(Button(kMaximizeButton).visible, 1);
  EXPECT_EQ(Button(kRestoreButton).visible, 0);
  now = bounds();
  EXPECT_TRUE(EqualRect(&now, &normal));
  EXPECT_EQ(ReadInt(frame(), kBuiltWidth), normal.right - normal.left);
  // Minimising is the system's; the maximise and its restore are the frame's own.
  EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, SC_MAXIMIZE), 0);
  EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, SC_MINIMIZE), 1);
  EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, SC_RESTORE), 0);
}

// Wine under Xvfb leaves the size of a window without caption and sizing border alone on
// SW_MAXIMIZE (it hands maximizing to a window manager, and there is none), so the size
// report the system would send is sent here directly.
TEST_F(FrameWndProcTest, SizeReportsRebuildAndShowTheMatchingButton) {
  const long rebuilds = RebuildCount();
  SetWindowPos(frame(), nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(frame(), WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1000, 700));
  EXPECT_GT(RebuildCount(), rebuilds);
  EXPECT_EQ(ReadInt(frame(), kBuiltWidth), 1000);
  EXPECT_EQ(ReadInt(frame(), kMaximize), 1);
  EXPECT_EQ(Button(kRestoreButton).visible, 1);
  EXPECT_EQ(Button(kMaximizeButton).visible, 0);

  // Restored from minimized straight back to maximized: the size is the one last built,
  // and the button still has to fit the state.
  SendMessageW(frame(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  SendMessageW(frame(), WM_SIZE, SIZE_MINIMIZED, 0);
  SendMessageW(frame(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(Button(kMaximizeButton).visible, 1);
  const long beforeRestore = RebuildCount();
  SendMessageW(frame(), WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1000, 700));
  EXPECT_GT(RebuildCount(), beforeRestore);
  EXPECT_EQ(ReadInt(frame(), kMinimize), 0);
  EXPECT_EQ(Button(kRestoreButton).visible, 1);

  // A window restored without SC_RESTORE is not left marked as minimized.
  SendMessageW(frame(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  SetWindowPos(frame(), nullptr, 0, 0, W, H, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(frame(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(W, H));
  EXPECT_EQ(ReadInt(frame(), kMinimize), 0);
  EXPECT_EQ(ReadInt(frame(), kBuiltWidth), W);
  EXPECT_EQ(Button(kMaximizeButton).visible, 1);
}

TEST_F(FrameWndProcTest, ActivationChangesRepaintTheSideStripsOnceShortlyAfter) {
  auto sideStripTicks = [&] {
    int ticks = 0;
    MSG msg;
    while (PeekMessageW(&msg, frame(), WM_TIMER, WM_TIMER, PM_REMOVE)) {
      if (msg.wParam == kSideStripTimer) ++ticks;
      DispatchMessageW(&msg);
    }
    return ticks;
  };
  SendMessageW(frame(), WM_NCACTIVATE, TRUE, 0);
  Sleep(250);
  EXPECT_EQ(sideStripTicks(), 1);
  // The first tick stopped the timer.
  Sleep(250);
  EXPECT_EQ(sideStripTicks(), 0);
}

TEST_F(FrameWndProcTest, DestroyingTheFirstOfTwoFramesRenumbersTheSecond) {
  // Frames of earlier tests are gone; this fixture's frame is the only one left.
  ASSERT_EQ(TheFrameTable().frameCount(), 1);
  test::TestWindow second(300, 200);
  ASSERT_TRUE(TheCometFrame().Attach(second.get(), {}));
  EXPECT_EQ(ReadInt(second.get(), kDuiIndex), 2);
  window.Destroy();
  EXPECT_EQ(TheFrameTable().frameCount(), 1);
  EXPECT_EQ(ReadInt(second.get(), kDuiIndex), 1);
  EXPECT_EQ(LookupRecord(second.get())->hwnd, second.get());
}

// Real mouse input through the system queue, on a window whose own procedure is the
// system's: the system's move loop swallows a press that it has been handed.
TEST(FrameRealInputTest, DoubleClickOnBannerOrStatusStripTogglesMaximizeAndADragMoves) {
  test::EnsureFrameResources();
  test::LiveWindow window(W, H);
  FrameOptions options;
  options.minimizeBox = true;
  options.maximizeBox = true;
  ASSERT_TRUE(TheCometFrame().Attach(window.get(), options));
  test::PumpMessages();
  auto screenOf = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(window.get(), &p);
    return p;
  };
  const struct {
    const char* where;
    int x, y;
  } places[] = {{"banner", 200, 40}, {"status strip", 100, H - 10}};
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT normal{};
  GetWindowRect(window.get(), &normal);
  auto boundsAre = [&](const RECT& expected) {
    RECT now{};
    GetWindowRect(window.get(), &now);
    return EqualRect(&now, &expected) != FALSE;
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.where);
    test::InjectDoubleClick(screenOf(place.x, place.y));
    // Maximised is the whole work area, drawn at that size, with the Restore button.
    EXPECT_TRUE(test::PumpUntil([&] { return boundsAre(work); }));
    EXPECT_EQ(GetWindowSize(window.get()).width, work.right - work.left);
    EXPECT_EQ(frame_prop::ReadInt(window.get(), frame_prop::kBuiltWidth), work.right - work.left);
    EXPECT_EQ(frame_prop::ReadInt(window.get(), frame_prop::kBuiltHeight), work.bottom - work.top);
    EXPECT_EQ(frame_prop::ReadInt(window.get(), frame_prop::kMaximize), 1);
    // The banner stays at the top of the maximized window.
    test::PumpUntil([] { return false; }, 600);  // past the double-click time
    test::InjectDoubleClick(screenOf(200, 40));
    EXPECT_TRUE(test::PumpUntil([&] { return boundsAre(normal); }));
    EXPECT_EQ(frame_prop::ReadInt(window.get(), frame_prop::kBuiltWidth), W);
    EXPECT_EQ(frame_prop::ReadInt(window.get(), frame_prop::kMaximize), 0);
    test::PumpUntil([] { return false; }, 600);
  }

  // Minimised while maximised, it comes back maximised; the next restore gives the old bounds.
  SendMessageW(window.get(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  SendMessageW(window.get(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(test::PumpUntil([&] { return IsIconic(window.get()) != FALSE; }));
  SendMessageW(window.get(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(test::PumpUntil([&] { return !IsIconic(window.get()) && boundsAre(work); }));
  EXPECT_EQ(frame_prop::ReadInt(window.get(), frame_prop::kMaximize), 1);
  SendMessageW(window.get(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(test::PumpUntil([&] { return boundsAre(normal); }));
  // Minimised while maximised, a maximise (the taskbar's menu) brings it back maximised.
  SendMessageW(window.get(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  SendMessageW(window.get(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(test::PumpUntil([&] { return IsIconic(window.get()) != FALSE; }));
  SendMessageW(window.get(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(test::PumpUntil([&] { return !IsIconic(window.get()) && boundsAre(work); }));
  EXPECT_EQ(frame_prop::ReadInt(window.get(), frame_prop::kMaximize), 1);
  SendMessageW(window.get(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(test::PumpUntil([&] { return boundsAre(normal); }));

  // A press and a move past the threshold still drags the window along.
  RECT before{};
  GetWindowRect(window.get(), &before);
  const POINT from = screenOf(200, 40);
  // Pressed from this thread: under Wine a press sent from a thread without windows is
  // often lost (7 of 10 runs here), though the moves after it arrive with the button held.
  test::InjectMouse(from, {MOUSEEVENTF_LEFTDOWN});
  // The move loop holds this thread until the release, so another hand moves and lets go.
  std::thread hand([from] {
    for (int step = 1; step <= 8; ++step) {
      Sleep(30);
      test::InjectMouse({from.x + step * 10, from.y + step * 5}, {});
    }
    Sleep(60);
    test::InjectMouse({from.x + 80, from.y + 40}, {MOUSEEVENTF_LEFTUP});
  });
  test::PumpUntil([] { return false; }, 1200);
  hand.join();
  test::PumpMessages();
  RECT after{};
  GetWindowRect(window.get(), &after);
  EXPECT_GE(after.left - before.left, 80 - 2 * GetSystemMetrics(SM_CXDRAG) - 2);
  EXPECT_LE(after.left - before.left, 82);
  EXPECT_GE(after.top - before.top, 40 - 2 * GetSystemMetrics(SM_CYDRAG) - 2);
  EXPECT_LE(after.top - before.top, 42);
  EXPECT_EQ(frame_prop::ReadInt(window.get(), frame_prop::kMaximize), 0);
}

}  // namespace
}  // namespace pictavo
