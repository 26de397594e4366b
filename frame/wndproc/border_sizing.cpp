/*
 * Lets a frame window be resized by hit-testing its own edges in screen coordinates.
 * HitTestBorders turns a point into a hit code, SetSizingCursor shows the matching arrow, and
 * StartBorderSizing turns the code into a system sizing command. All three decline while the frame
 * is maximized. FillSizeLimits bounds the result, with minimums read from the window's properties.
 */
#include "frame/wndproc/border_sizing.h"

#include "frame/object/frame_properties.h"
#include "frame/wndproc/frame_maximize.h"

namespace pictavo {

namespace {

constexpr int kCornerDepth = 10;
constexpr int kEdgeDepth = 3;

}  // namespace

std::optional<LRESULT> HitTestBorders(HWND window, int x, int y) {
  // A maximised window has no borders to size it by.
  if (frame_prop::ReadInt(window, frame_prop::kSizeBox) != 1 || IsFrameMaximized(window)) return std::nullopt;
  RECT r{};
  GetWindowRect(window, &r);
  // Corners go before edges because their zones overlap. With left and top at 100 in a large
  // window, (102, 108) is top-left, (102, 150) is left and (105, 150) is inside.
  if (x <= r.left + kCornerDepth && y <= r.top + kCornerDepth) return HTTOPLEFT;
  if (x >= r.right - kCornerDepth && y <= r.top + kCornerDepth) return HTTOPRIGHT;
  if (x <= r.left + kCornerDepth && y >= r.bottom - kCornerDepth) return HTBOTTOMLEFT;
  if (x >= r.right - kCornerDepth && y >= r.bottom - kCornerDepth) return HTBOTTOMRIGHT;
  if (x <= r.left + kEdgeDepth) return HTLEFT;
  if (x >= r.right - kEdgeDepth) return HTRIGHT;
  if (y <= r.top + kEdgeDepth) return HTTOP;
  if (y >= r.bottom - kEdgeDepth) return HTBOTTOM;
  return std::nullopt;
}

void StartBorderSizing(HWND window, WPARAM hitCode, LPARAM lParam) {
  if (IsFrameMaximized(window) || hitCode < HTLEFT || hitCode > HTBOTTOMRIGHT) return;
  // SC_SIZE + 1..8: left, right, top, top-left, top-right, bottom, bottom-left, bottom-right.
  SendMessageW(window, WM_SYSCOMMAND, SC_SIZE + (hitCode - 9), lParam);
}

bool SetSizingCursor(HWND window, WPARAM cursorWindow, LPARAM lParam) {
  // The message can come up from a child window under the mouse, whose cursor is not set here.
  if (reinterpret_cast<HWND>(cursorWindow) != window || IsFrameMaximized(window)) return false;
  const wchar_t* cursor = IDC_ARROW;
  switch (LOWORD(lParam)) {
    case HTTOP:
    case HTBOTTOM:
      cursor = IDC_SIZENS;
      break;
    case HTLEFT:
    case HTRIGHT:
      cursor = IDC_SIZEWE;
      break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      cursor = IDC_SIZENWSE;
      break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      cursor = IDC_SIZENESW;
      break;
    default:
      break;
  }
  SetCursor(LoadCursorW(nullptr, cursor));
  return true;
}

void FillSizeLimits(HWND window, MINMAXINFO* info) {
  RECT work{};
  // The work area leaves out the taskbar, so a maximized frame does not cover it.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  info->ptMinTrackSize.x = frame_prop::ReadInt(window, frame_prop::kMinWidth);
  info->ptMinTrackSize.y = frame_prop::ReadInt(window, frame_prop::kMinHeight);
  info->ptMaxSize.x = work.right - work.left;
  info->ptMaxSize.y = work.bottom - work.top;
  info->ptMaxPosition.x = work.left;
  info->ptMaxPosition.y = work.top;
}

}  // namespace pictavo
