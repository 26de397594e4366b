/*
 * Handles the messages of a frame window whose whole area is client area. Mouse messages are
 * offered to the frame's items first, then to moving, and the rest goes to the saved procedure.
 * Window properties carry the state between messages: a pending move, mouse tracking and the
 * minimised flag. A size change rebuilds the frame, and paint messages are served from the cache.
 * Where the system may draw a caption of its own, the side strips are painted again afterwards.
 * Destruction puts the saved procedure back and releases the frame's record, timer and buffers.
 */
#include "frame/wndproc/frame_wndproc.h"

#include <windowsx.h>

#include <cstdlib>

#include "frame/object/frame_properties.h"
#include "frame/object/frame_table.h"
#include "frame/object/page_display.h"
#include "frame/paint/back_buffers.h"
#include "frame/paint/cache_painting.h"
#include "frame/paint/frame_rebuild.h"
#include "frame/resources/drawing_resources.h"
#include "frame/skinning/container_proc.h"
#include "frame/skinning/subclassing.h"
#include "frame/wndproc/border_sizing.h"
#include "frame/wndproc/frame_maximize.h"
#include "frame/wndproc/item_tracking.h"

namespace pictavo {

namespace {

// The visual-styles engine sends this undocumented message to draw a caption.
constexpr UINT kThemeCaptionMessage = 0x00AE;
constexpr UINT kSideStripMilliseconds = 100;

using frame_prop::ReadInt;

struct Point {
  int x;
  int y;
};

// x is read signed like y, so that screens left of the primary one work too.
Point PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// The window height serves as client height, since WM_NCCALCSIZE leaves no non-client area. With a
// height of 600, a banner of 80 and a status strip of 30, y matches below 80 and above 570.
bool InBannerOrStatusStrip(HWND window, int y) {
  const int height = GetWindowSize(window).height;
  return y < ReadInt(window, frame_prop::kBannerHeight) || y > height - ReadInt(window, frame_prop::kStatusHeight);
}

// Setting a timer that is already running restarts it, so a burst of activation messages ends in a
// single late repaint.
void StartSideStripTimer(HWND window) { SetTimer(window, kSideStripTimer, kSideStripMilliseconds, nullptr); }

void EndPendingMove(HWND window) {
  if (ReadInt(window, frame_prop::kMovePending) == 0) return;
  // Cleared before the release, because ReleaseCapture sends WM_CAPTURECHANGED straight back into
  // this window's procedure.
  frame_prop::WriteInt(window, frame_prop::kMovePending, 0);
  if (GetCapture() == window) ReleaseCapture();
}

// The system's move loop swallows the next press, so it starts only once the mouse has
// really moved: a click or a double-click on the banner reaches the window.
bool StartMoveOncePastThreshold(HWND window, WPARAM wParam, LPARAM lParam) {
  // False lets the caller go on with item tracking; true means the mouse message is used up.
  if (ReadInt(window, frame_prop::kMovePending) == 0) return false;
  // The button was released without this window hearing of it, so the press can no longer become a
  // drag.
  if (!(wParam & MK_LBUTTON)) {
    EndPendingMove(window);
    return false;
  }
  const LPARAM pressAt = ReadProperty(window, frame_prop::kMovePressAt);
  const Point from = PointOf(pressAt);
  const Point p = PointOf(lParam);
  // With a system threshold of 4, a press at (100, 20) is still pending at (104, 24) and turns
  // into a move at (105, 20).
  if (std::abs(p.x - from.x) <= GetSystemMetrics(SM_CXDRAG) && std::abs(p.y - from.y) <= GetSystemMetrics(SM_CYDRAG)) {
    return true;
  }
  // The capture has to be gone before the system's move loop takes the mouse for itself.
  EndPendingMove(window);
  POINT screen{p.x, p.y};
  ClientToScreen(window, &screen);
  // Non-client messages carry screen coordinates. HTCAPTION lies below the border codes, so
  // StartBorderSizing ignores it and the press reaches the saved procedure.
  SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
  return true;
}

LRESULT OnMouseMove(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (StartMoveOncePastThreshold(window, wParam, lParam)) return 0;
  // A leave request is used up by the WM_MOUSELEAVE it produces; that message clears the flag, and
  // the next move asks again.
  if (ReadInt(window, frame_prop::kTracking) == 0) {
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
    TrackMouseEvent(&track);
    frame_prop::WriteInt(window, frame_prop::kTracking, 1);
  }
  const Point p = PointOf(lParam);
  return TrackItems(window, message, p.x, p.y) ? 0 : CallOldProc(window, message, wParam, lParam);
}

LRESULT OnLButtonDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const Point p = PointOf(lParam);
  if (TrackItems(window, message, p.x, p.y)) return 0;
  if (ReadInt(window, frame_prop::kMaximize) == 0 && InBannerOrStatusStrip(window, p.y)) {
    // The system moves the window as if its caption had been grabbed, once the mouse moves.
    frame_prop::WriteInt(window, frame_prop::kMovePending, 1);
    // Kept packed in client coordinates, the same form in which later mouse moves arrive for
    // comparison.
    WriteProperty(window, frame_prop::kMovePressAt, lParam);
    // Keeps the moves coming when a fast drag leaves the window before the threshold is passed.
    SetCapture(window);
    return 0;
  }
  return CallOldProc(window, message, wParam, lParam);
}

LRESULT OnLButtonDblClk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (ReadInt(window, frame_prop::kMaximizeBox) != 1) return CallOldProc(window, message, wParam, lParam);
  const Point p = PointOf(lParam);
  if (TrackItems(window, message, p.x, p.y) || !InBannerOrStatusStrip(window, p.y)) {
    return CallOldProc(window, message, wParam, lParam);
  }
  ReleaseCapture();
  // Posted, so the window changes size only after this mouse message has been dealt with.
  PostMessageW(window, WM_SYSCOMMAND, IsFrameMaximized(window) ? SC_RESTORE : SC_MAXIMIZE, 0);
  return 0;
}

LRESULT OnSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The flag follows what the system reports, so that a window restored without
  // SC_RESTORE (ShowWindow, the taskbar) is not left marked as minimized.
  if (wParam == SIZE_MINIMIZED) {
    frame_prop::WriteInt(window, frame_prop::kMinimize, 1);
  } else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) {
    frame_prop::WriteInt(window, frame_prop::kMinimize, 0);
  }
  // While minimised, the frame and page keep their last layout. Otherwise the rebuild precedes the
  // invalidation, so that the next paint finds a frame of the new size.
  if (ReadInt(window, frame_prop::kMinimize) != 1) {
    // A window restored to maximized comes back zoomed: show the button that fits.
    const bool buttonsChanged = (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) &&
                                UpdateMaximizeState(window, wParam == SIZE_MAXIMIZED || HoldsFrameMaximize(window));
    RebuildFrame(window, buttonsChanged);
    InvalidateRect(window, nullptr, FALSE);
    LayoutPageWindow(window);
  }
  return CallOldProc(window, message, wParam, lParam);
}

LRESULT OnSysCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The system would size or move a window it does not know to be maximised.
  const WPARAM command = wParam & 0xFFF0;
  // The mask drops the low four bits, so a border drag such as SC_SIZE + 4 is caught as well.
  if ((command == SC_SIZE || command == SC_MOVE) && HoldsFrameMaximize(window)) return 0;
  switch (wParam) {
    case SC_MINIMIZE:
      frame_prop::WriteInt(window, frame_prop::kMinimize, 1);
      return CallOldProc(window, message, wParam, lParam);
    case SC_RESTORE:
      frame_prop::WriteInt(window, frame_prop::kMinimize, 0);
      // Back from the taskbar as it was, maximised or not; WM_SIZE sets the buttons.
      if (IsIconic(window)) return CallOldProc(window, message, wParam, lParam);
      // The frame's own maximise is undone by a plain move, which leaves the system nothing to
      // restore; only without one does the command go on to the saved procedure.
      if (RestoreFrame(window)) return 0;
      UpdateMaximizeState(window, false);
      return CallOldProc(window, message, wParam, lParam);
    case SC_MAXIMIZE:
      // Not passed on: the frame has sized itself to the work area, and the system's maximise
      // would come on top of that.
      MaximizeFrame(window);
      return 0;
    default: {
      // System sizing and moving run inside this call, so the strips are painted once they are
      // over.
      const LRESULT result = CallOldProc(window, message, wParam, lParam);
      PaintSideStrips(window);
      return result;
    }
  }
}

LRESULT OnDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages after this one, such as WM_NCDESTROY, go directly to the earlier procedure. The
  // property itself must stay, because CallOldProc reads it again below.
  SetWindowLongPtrW(window, GWLP_WNDPROC, ReadProperty(window, kOldProcProperty));
  TheFrameTable().Remove(window);
  KillTimer(window, kSideStripTimer);
  ReleaseBackBuffers(window);
  return CallOldProc(window, message, wParam, lParam);
}

// The strips come last because the saved procedure may draw over them. With `startTimer` they are
// painted once more 100 ms later, to cover drawing that happens after the message.
LRESULT PassOnThenPaintStrips(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool startTimer) {
  const LRESULT result = CallOldProc(window, message, wParam, lParam);
  PaintSideStrips(window);
  if (startTimer) StartSideStripTimer(window);
  return result;
}

}  // namespace

LRESULT CALLBACK FrameWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
    case WM_PAINT:
      return PaintFromCache(window, message, wParam);
    case WM_MOUSEMOVE:
      return OnMouseMove(window, message, wParam, lParam);
    case WM_LBUTTONDOWN:
      return OnLButtonDown(window, message, wParam, lParam);
    case WM_LBUTTONUP: {
      EndPendingMove(window);
      const Point p = PointOf(lParam);
      return TrackItems(window, message, p.x, p.y) ? 0 : CallOldProc(window, message, wParam, lParam);
    }
    case WM_LBUTTONDBLCLK:
      EndPendingMove(window);
      return OnLButtonDblClk(window, message, wParam, lParam);
    case WM_CAPTURECHANGED:
      // No ReleaseCapture here: the capture is already lost, and another window may hold it by
      // now.
      frame_prop::WriteInt(window, frame_prop::kMovePending, 0);
      return CallOldProc(window, message, wParam, lParam);
    case WM_MOUSELEAVE:
      ClearItemStates(window);
      frame_prop::WriteInt(window, frame_prop::kTracking, 0);
      return CallOldProc(window, message, wParam, lParam);
    case WM_SIZE:
      return OnSize(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
      return OnSysCommand(window, message, wParam, lParam);
    case WM_GETMINMAXINFO:
      // Filled in before the call, so the saved procedure sees these limits and can still change
      // them.
      FillSizeLimits(window, reinterpret_cast<MINMAXINFO*>(lParam));
      return CallOldProc(window, message, wParam, lParam);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      // The system does not delete a brush returned here, so the shared one can serve all these
      // controls.
      return reinterpret_cast<LRESULT>(TheSharedGdi().faceBrush.get());
    case WM_DRAWITEM:
      return OnDrawItem(window, message, wParam, lParam);
    case WM_NCCREATE:
      PaintSideStrips(window);
      // Nonzero lets the creation of the window continue; the saved procedure does not get this
      // message.
      return 1;
    case WM_NCPAINT:
      PaintSideStrips(window);
      // Not passed on, so the system paints no border or caption of its own.
      return 0;
    case WM_NCCALCSIZE:
      if (wParam) {
        // The proposed rectangle stays as it is: the whole window is client area.
        PaintSideStrips(window);
        return 1;
      }
      return PassOnThenPaintStrips(window, message, wParam, lParam, false);
    case kThemeCaptionMessage:
      return PassOnThenPaintStrips(window, message, wParam, lParam, false);
    case WM_NCHITTEST: {
      const Point p = PointOf(lParam);
      // A point off the borders, or a frame that cannot be sized, is left to the saved procedure.
      if (const auto hit = HitTestBorders(window, p.x, p.y)) return *hit;
      return CallOldProc(window, message, wParam, lParam);
    }
    case WM_NCLBUTTONDOWN:
      StartBorderSizing(window, wParam, lParam);
      return CallOldProc(window, message, wParam, lParam);
    case WM_SETCURSOR:
      return SetSizingCursor(window, wParam, lParam) ? 1 : CallOldProc(window, message, wParam, lParam);
    case WM_ACTIVATE: {
      const LRESULT result = CallOldProc(window, message, wParam, lParam);
      StartSideStripTimer(window);
      PaintSideStrips(window);
      return result;
    }
    case WM_KILLFOCUS:
    case WM_NCACTIVATE:
      return PassOnThenPaintStrips(window, message, wParam, lParam, true);
    case WM_TIMER:
      if (wParam == kSideStripTimer) {
        PaintSideStrips(window);
        // Stopping it on its first tick makes the timer a one-shot. Timers with other ids belong
        // to the saved procedure.
        KillTimer(window, kSideStripTimer);
        return 0;
      }
      return CallOldProc(window, message, wParam, lParam);
    case WM_DESTROY:
      return OnDestroy(window, message, wParam, lParam);
    default:
      return CallOldProc(window, message, wParam, lParam);
  }
}

}  // namespace pictavo
