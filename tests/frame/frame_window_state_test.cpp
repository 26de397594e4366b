// How the frame follows its window's state: size limits, maximized, minimized and
// restored, activation, and a frame going away.

#include <gtest/gtest.h>

#include "frame/comet_frame.h"
#include "frame/object/frame_properties.h"
#include "frame/object/frame_table.h"
#include "frame/paint/frame_rebuild.h"
#include "frame/resources/drawing_resources.h"
#include "frame/wndproc/frame_wndproc.h"
#include "tests/frame/frame_test_support.h"
#include "tests/frame/frame_wndproc_fixture.h"

namespace pictavo::test {
namespace {

using namespace frame_prop;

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

}  // namespace
}  // namespace pictavo::test
