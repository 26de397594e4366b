// Clicks and hover on the frame's caption buttons and page tabs.

#include <gtest/gtest.h>

#include "frame/comet_frame.h"
#include "frame/object/frame_properties.h"
#include "frame/object/page_display.h"
#include "frame/paint/frame_rebuild.h"
#include "tests/frame/frame_test_support.h"
#include "tests/frame/frame_wndproc_fixture.h"

namespace pictavo::test {
namespace {

using namespace frame_prop;

TEST_F(FrameWndProcTest, CaptionButtonsRunTheirCommands) {
  // A case has either a system command to look for or a counter that the button's handler raises;
  // a null handlerCount selects the first kind.
  struct Case {
    int button;
    WPARAM command;
    int* handlerCount;
  } cases[] = {{kCloseButton, SC_CLOSE, nullptr},
               {kMinimizeButton, SC_MINIMIZE, nullptr},
               {kMaximizeButton, SC_MAXIMIZE, nullptr},
               {kHelpButton, 0, &helpClicks},
               {kMainMenuButton, 0, &menuClicks}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    test::Recorded().clear();
    // The handler counters are compared with their value before the click, so that earlier clicks
    // do not matter.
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
      // Help and main menu follow in the table and are to be clicked on a frame of normal size.
      SendMessageW(frame(), WM_SYSCOMMAND, SC_RESTORE, 0);
      EXPECT_EQ(ReadInt(frame(), kMaximize), 0);
    } else {
      EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, c.command), 1);
    }
    // -1 stands for no item: a finished click must leave no press pending, whatever the button
    // did.
    EXPECT_EQ(record->pressedItem, -1);
  }
  // Restore only while maximized; it sits where Maximize was.
  UpdateMaximizeState(frame(), true);
  // Dropping what the earlier cases recorded makes the one SC_RESTORE below come from this click.
  test::Recorded().clear();
  Click(Button(kRestoreButton));
  EXPECT_EQ(CountRecorded(frame(), WM_SYSCOMMAND, SC_RESTORE), 1);
}

// A button fires on release, and only if the mouse is still on it. Here the press starts on Close
// and ends at 200,200, so Close must come back up without sending SC_CLOSE.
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
  // A command that was posted instead of sent would still wait in the queue; pumping first gives
  // it the chance to show up in the count below.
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
  // Windows stops tracking the mouse once it has sent WM_MOUSELEAVE, so kTracking has to return to
  // 0 along with the hover and the press.
  Send(WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(help.pressed, 0);
  EXPECT_EQ(help.hover, 0);
  EXPECT_EQ(record->pressedItem, -1);
  EXPECT_EQ(record->hotItem, -1);
  EXPECT_EQ(ReadInt(frame(), kTracking), 0);
  // The release comes at the very point of the press, yet it finds no pending press and must not
  // run the help handler.
  Send(WM_LBUTTONUP, p.x, p.y);
  EXPECT_EQ(helpClicks, 0);
}

TEST_F(FrameWndProcTest, HoverMovesWithoutRebuildingTheFrame) {
  // Taken before the first move and compared at the end: hover changes may redraw single items but
  // must not repaint the whole frame.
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
  // Items are numbered from 1, so itemCount() is the last one. The two pages were added last,
  // which makes their tabs the last two items.
  FrameItem* tabOne = record->Item(record->itemCount() - 1);
  FrameItem* tabTwo = record->Item(record->itemCount());

  // Page "one" is already current. The count of 0 shows that neither SelectPage above nor this
  // click ran its callback.
  Click(*tabOne);
  EXPECT_EQ(firstTabClicks, 0);
  Click(*tabTwo);
  EXPECT_EQ(secondTabClicks, 1);
  EXPECT_EQ(tabTwo->selected, 1);
  EXPECT_EQ(tabOne->selected, 0);
  EXPECT_EQ(ReadHandle<HWND>(frame(), kChildWindow), second.get());
  // The style bit is read directly because IsWindowVisible would also depend on the parent windows
  // being visible.
  EXPECT_NE(GetWindowLongPtrW(second.get(), GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_EQ(GetWindowLongPtrW(first.get(), GWL_STYLE) & WS_VISIBLE, 0);
  // The same tab is current by now, so a second click must leave its counter at 1.
  Click(*tabTwo);
  EXPECT_EQ(secondTabClicks, 1);
}

}  // namespace
}  // namespace pictavo::test
