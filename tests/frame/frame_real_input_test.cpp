// The frame on a window of the system's own procedure, driven by real mouse input.

#include <gtest/gtest.h>

#include <thread>

#include "frame/comet_frame.h"
#include "frame/object/frame_properties.h"
#include "tests/frame/frame_test_support.h"
#include "tests/frame/frame_wndproc_fixture.h"

namespace pictavo::test {
namespace {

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
}  // namespace pictavo::test
