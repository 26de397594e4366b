#pragma once
// The program's icon in the notification area, removed again when the object goes.

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace pictavo {

class TrayIcon {
 public:
  // callbackMessage arrives at owner with the mouse message in lParam.
  TrayIcon(HWND owner, UINT callbackMessage, HICON icon, const std::wstring& tip);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  bool Added() const { return added_; }
  // Puts the icon back after Explorer restarted.
  void Readd();

 private:
  NOTIFYICONDATAW data_{};
  bool added_ = false;
};

}  // namespace pictavo
