#pragma once
// The frame object: the application's one way to take a top-level window over and drive
// its skinned frame. It holds no data of its own; the state lives in the frame table,
// the drawing resources and the window properties, so the window procedure and the
// painter can find it from the window handle alone.
#include <windows.h>

#include <optional>
#include <string_view>

#include "frame/object/frame_item.h"
#include "frame/object/frame_record.h"
#include "frame/resources/picture_loaders.h"

namespace pictavo {

// Options of Attach; an unset optional takes its value from the window.
struct FrameOptions {
  std::optional<int> bannerHeight;  // 80 when unset; below 26 becomes 26
  std::optional<int> statusHeight;  // 26 when unset; 0 or less: no status strip
  std::optional<bool> minimizeBox;  // from WS_MINIMIZEBOX when unset
  std::optional<bool> maximizeBox;  // from WS_MAXIMIZEBOX and the system menu when unset
  bool helpButton = false;
  bool mainMenuButton = false;
  bool sizable = false;
  int minWidth = 150;
  int minHeight = 100;
};

// SetFaceColor's stand-in for the system button-face colour.
inline constexpr COLORREF kSystemFaceColor = CLR_INVALID;

class CometFrame {
 public:
  bool SetSkinImage(ByteView pictureBytes);
  bool SetSkinImageFile(std::string_view gbkPath);
  void ApplySkinImage();
  COLORREF AverageColor(Gdiplus::GpImage* image);
  bool SetAccentColor(COLORREF colour);
  bool Attach(HWND window, const FrameOptions& options = {});
  void SkinChildControls();
  void RepaintAll();
  // Safe from any thread: off the window's thread the text is handed to it.
  void SetStatusText(HWND window, std::string_view gbkText);
  // Whether a point of the window's client area lies on the status strip's text.
  bool HitsStatusText(HWND window, POINT point) const;
  // Icon bytes: an icon file, or exactly four bytes holding an icon handle; empty for none.
  bool AddPage(HWND window, std::string_view gbkTitle, ByteView iconBytes, HWND pageWindow = nullptr,
               FrameEventHandler clickHandler = nullptr);
  bool SelectPage(HWND window, std::string_view gbkTitle);
  bool RemovePage(HWND window, std::string_view gbkTitle);
  int AddItem(FrameRecord& record, ItemKind kind, int button, int x, int y, int width, int height,
              std::string_view gbkText, HICON icon = nullptr);
  void SetHelpClickHandler(HWND window, FrameEventHandler handler);
  void SetMainMenuClickHandler(HWND window, FrameEventHandler handler);
  bool EnableSizing(HWND window, int minWidth = 150, int minHeight = 100);
  void SetFaceColor(COLORREF colour);
  COLORREF GetFaceColor() const;
};

// The one frame object of the process.
CometFrame& TheCometFrame();

// Whether Attach also skins the child controls of the windows it takes over.
bool SkinControlsEnabled();

}  // namespace pictavo
