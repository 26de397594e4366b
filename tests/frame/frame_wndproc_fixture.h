/*
 * Attaches a frame to a fresh recording window before each test and drives it with messages sent
 * straight to that window. Tests find an item in the frame's record, click its centre, then check
 * the record, the recorded messages or the click counters. The counters outlive a single test, so
 * SetUp resets them.
 */
#pragma once
// A frame with every caption button, on a window that records the messages the frame
// passes on; the click handlers count their calls.

#include <gtest/gtest.h>

#include <stdexcept>

#include "frame/comet_frame.h"
#include "frame/object/frame_table.h"
#include "tests/frame/frame_test_support.h"

namespace pictavo::test {

// The size of the frame's window.
inline constexpr int W = 529, H = 473;

inline int helpClicks = 0;
inline int menuClicks = 0;
inline int firstTabClicks = 0;
inline int secondTabClicks = 0;
// The arguments are added in, so a call with anything but zeros shows up: (0,0,0) raises the count
// by 1, (0,0,5) by 6.
inline int32_t OnHelp(int32_t a, int32_t b, int32_t c) { return helpClicks += 1 + a + b + c; }
inline int32_t OnMenu(int32_t a, int32_t b, int32_t c) { return menuClicks += 1 + a + b + c; }
inline int32_t OnFirstTab(int32_t, int32_t, int32_t) { return ++firstTabClicks; }
inline int32_t OnSecondTab(int32_t, int32_t, int32_t) { return ++secondTabClicks; }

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
    // If attaching fails, SetUp ends here and the test body is not run, so the null record is not
    // used.
    ASSERT_TRUE(TheCometFrame().Attach(frame(), options));
    TheCometFrame().SetHelpClickHandler(frame(), OnHelp);
    TheCometFrame().SetMainMenuClickHandler(frame(), OnMenu);
    record = LookupRecord(frame());
    // Messages still queued from attaching are dispatched first and then dropped with the rest, so
    // a test counts only what it causes.
    test::PumpMessages();
    test::Recorded().clear();
  }
  HWND frame() const { return window.get(); }
  LRESULT Send(UINT message, int x, int y, WPARAM wParam = 0) {
    return SendMessageW(frame(), message, wParam, MAKELPARAM(x, y));
  }
  FrameItem& Button(int code) {
    for (FrameItem& item : record->items) {
      // Visibility is not checked, so a hidden button such as Restore can be looked up too.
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
    // Lets anything the release posted be handled before the caller checks results.
    test::PumpMessages();
  }

  test::TestWindow window{W, H};
  FrameRecord* record = nullptr;
};

}  // namespace pictavo::test
