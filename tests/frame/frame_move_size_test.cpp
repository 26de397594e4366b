// Moving the window by its banner and status strip, maximizing it with a double-click
// there, and sizing it by its borders.

#include <gtest/gtest.h>

#include <utility>

#include "frame/comet_frame.h"
#include "frame/object/frame_properties.h"
#include "tests/frame/frame_test_support.h"
#include "tests/frame/frame_wndproc_fixture.h"

namespace pictavo::test {
namespace {

using namespace frame_prop;

// Each case presses, moves within the drag threshold, then moves past it. Where moving is allowed,
// the frame hands over to the system with WM_NCLBUTTONDOWN and HTCAPTION, as if a real caption had
// been pressed.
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
    // Writing the property changes the flag but not the window's size, so the same coordinates
    // still hit the banner in the maximized case.
    WriteInt(frame(), kMaximize, c.maximized ? 1 : 0);
    test::Recorded().clear();
    Send(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
    // The frame keeps a press that may become a move; elsewhere, and on a maximized frame, the
    // press goes on to the saved procedure and is recorded.
    EXPECT_EQ(CountRecorded(frame(), WM_LBUTTONDOWN, MK_LBUTTON), c.moves ? 0 : 1);
    // No move while the mouse stays within the drag threshold, so that a double-click
    // still reaches the window; past it the system takes over.
    Send(WM_MOUSEMOVE, c.x + GetSystemMetrics(SM_CXDRAG), c.y - GetSystemMetrics(SM_CYDRAG), MK_LBUTTON);
    EXPECT_EQ(CountRecorded(frame(), WM_NCLBUTTONDOWN, HTCAPTION), 0);
    // One pixel past the threshold in x is enough. With an SM_CXDRAG of 4, a press at x 300 does
    // not move the window at 304 but does at 305.
    Send(WM_MOUSEMOVE, c.x + GetSystemMetrics(SM_CXDRAG) + 1, c.y, MK_LBUTTON);
    EXPECT_EQ(CountRecorded(frame(), WM_NCLBUTTONDOWN, HTCAPTION), c.moves ? 1 : 0);
    // A press on the banner or the strip is not an item press, so pressedItem stays at -1.
    EXPECT_EQ(record->pressedItem, -1);
    Send(WM_LBUTTONUP, c.x, c.y);
    // A press released without moving never moves the window.
    test::Recorded().clear();
    Send(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
    Send(WM_LBUTTONUP, c.x, c.y);
    // The button is up (wParam 0), so even 50 pixels of travel must not start a move: the release
    // has to forget the press.
    Send(WM_MOUSEMOVE, c.x + 50, c.y, 0);
    EXPECT_EQ(CountRecorded(frame(), WM_NCLBUTTONDOWN, HTCAPTION), 0);
  }
  // The last case leaves the flag at 1.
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
    // A double-click that toggles is used up by the frame; one that does not is passed on to the
    // saved procedure.
    EXPECT_EQ(CountRecorded(c.window, WM_LBUTTONDBLCLK, MK_LBUTTON), c.toggles ? 0 : 1);
    // Sent after each case, toggled or not, so that the next one starts from normal size.
    SendMessageW(c.window, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

TEST_F(FrameWndProcTest, BordersOfASizableFrameAnswerSizingCodes) {
  // Sizing off: the saved procedure answers.
  RECT r{};
  GetWindowRect(frame(), &r);
  test::Recorded().clear();
  // WM_NCHITTEST carries screen coordinates, which is why the points are built from the window
  // rectangle.
  SendMessageW(frame(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 1, r.top + 1));
  EXPECT_EQ(CountRecorded(frame(), WM_NCHITTEST, 0), 1);

  ASSERT_TRUE(TheCometFrame().EnableSizing(frame()));
  // The points pin the zone sizes. Corners reach 10 pixels in: 10,10 is HTTOPLEFT, but 11,3 is
  // HTTOP and 3,11 is HTLEFT. Sides are 3 pixels deep from the left: 3,100 is HTLEFT, while 4,50
  // is already HTCLIENT.
  struct Case {
    int x, y;
    LRESULT code;
  } cases[] = {
      {r.left + 10, r.top + 10, HTTOPLEFT},  {r.right - 10, r.top, HTTOPRIGHT},
      {r.left, r.bottom - 10, HTBOTTOMLEFT}, {r.right - 1, r.bottom - 1, HTBOTTOMRIGHT},
      {r.left + 3, r.top + 100, HTLEFT},     {r.right - 3, r.top + 100, HTRIGHT},
      {r.left + 100, r.top + 3, HTTOP},      {r.left + 100, r.bottom - 3, HTBOTTOM},
      {r.left + 11, r.top + 3, HTTOP},       {r.left + 3, r.top + 11, HTLEFT},
      {r.left + 4, r.top + 50, HTCLIENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageW(frame(), WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.code)
        << c.x - r.left << "," << c.y - r.top;
  }
  test::Recorded().clear();
  // Sizing is on now, but a point well inside is still left to the saved procedure.
  SendMessageW(frame(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 100, r.top + 100));
  EXPECT_EQ(CountRecorded(frame(), WM_NCHITTEST, 0), 1);

  // A button-down on a border starts the matching system sizing.
  const std::pair<WPARAM, WPARAM> sizing[] = {
      {HTLEFT, SC_SIZE + 1},     {HTRIGHT, SC_SIZE + 2},  {HTTOP, SC_SIZE + 3},        {HTTOPLEFT, SC_SIZE + 4},
      {HTTOPRIGHT, SC_SIZE + 5}, {HTBOTTOM, SC_SIZE + 6}, {HTBOTTOMLEFT, SC_SIZE + 7}, {HTBOTTOMRIGHT, SC_SIZE + 8}};
  // The direction in the low bits of SC_SIZE follows the hit code: HTLEFT is 10 and gives 1,
  // HTBOTTOMRIGHT is 17 and gives 8.
  for (const auto& [hit, command] : sizing) {
    test::Recorded().clear();
    SendMessageW(frame(), WM_NCLBUTTONDOWN, hit, 0);
    EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, command), 1) << hit;
    EXPECT_EQ(CountRecorded(frame(), WM_NCLBUTTONDOWN, hit), 1);
  }
  // The low word of lParam is the hit code and the high word the mouse message. A result of 1
  // tells Windows that the cursor has been set.
  EXPECT_EQ(SendMessageW(frame(), WM_SETCURSOR, reinterpret_cast<WPARAM>(frame()), MAKELPARAM(HTLEFT, WM_MOUSEMOVE)),
            1);
  // System cursors are shared, so loading one again returns the same handle and the two can be
  // compared.
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));

  // Maximised by the frame the system does not know the window is maximised, so the frame
  // itself keeps it from being sized or moved: no sizing codes, no size or move commands.
  SendMessageW(frame(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_EQ(ReadInt(frame(), kMaximize), 1);
  // Maximizing changed the window's rectangle, so the points near its edges need the new one.
  GetWindowRect(frame(), &r);
  for (const POINT p :
       {POINT{r.left + 1, r.top + 1}, POINT{r.left + 1, r.top + 100}, POINT{r.right - 1, r.bottom - 1}}) {
    const LRESULT hit = SendMessageW(frame(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
    // The eight sizing codes are consecutive, 10 to 17, so one range check covers them.
    EXPECT_FALSE(hit >= HTLEFT && hit <= HTBOTTOMRIGHT) << hit;
  }
  test::Recorded().clear();
  // The low four bits of a system command hold details such as the direction, so SC_MOVE + 2,
  // which a caption drag sends, must be stopped as well as plain SC_MOVE.
  for (const WPARAM command : {WPARAM{SC_SIZE + 1}, WPARAM{SC_SIZE + 8}, WPARAM{SC_MOVE}, WPARAM{SC_MOVE + 2}}) {
    SendMessageW(frame(), WM_SYSCOMMAND, command, 0);
    EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, command), 0) << command;
  }
  SendMessageW(frame(), WM_SYSCOMMAND, SC_RESTORE, 0);
  test::Recorded().clear();
  // The same command gets through again after the restore, so the block depends on the maximized
  // state and not on sizing being enabled.
  SendMessageW(frame(), WM_SYSCOMMAND, SC_SIZE + 1, 0);
  EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, SC_SIZE + 1), 1);
}

}  // namespace
}  // namespace pictavo::test
