#pragma once
// The program's icon in the notification area, removed again when the object goes, and
// the one notice it gives: a balloon (a toast from Windows 10 on) whose click runs what
// its owner asked.

#include <windows.h>
#include <shellapi.h>

#include <functional>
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

  // Shows a notice from the icon in place of any still showing; the shell cuts the title
  // at 63 characters and the text at 255. `onClick` runs on the owner's thread when the
  // user clicks the notice, once, unless a newer notice has taken its place. False when
  // the icon is not in the notification area, the text is empty or the shell refused.
  bool ShowBalloon(const std::wstring& title, const std::wstring& text, std::function<void()> onClick);
  // For the owner's callback message, before its own mouse handling: true when lParam
  // was news of the notice, which this has then handled.
  bool OnBalloonEvent(UINT event);

 private:
  NOTIFYICONDATAW data_{};
  bool added_ = false;
  std::function<void()> balloonClick_;
};

}  // namespace pictavo
