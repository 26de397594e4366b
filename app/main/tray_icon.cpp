#include "app/main/tray_icon.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <utility>

namespace pictavo {
namespace {

// As much of `text` as the shell's field holds, never half a surrogate pair.
template <size_t N>
void CopyCut(wchar_t (&field)[N], const std::wstring& text) {
  size_t length = std::min(text.size(), N - 1);
  if (length > 0 && length < text.size() && IS_HIGH_SURROGATE(text[length - 1])) --length;
  wmemcpy(field, text.data(), length);
  field[length] = L'\0';
}

}  // namespace

TrayIcon::TrayIcon(HWND owner, UINT callbackMessage, HICON icon, const std::wstring& tip) {
  data_.cbSize = sizeof(data_);
  data_.hWnd = owner;
  data_.uID = 1;
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data_.uCallbackMessage = callbackMessage;
  data_.hIcon = icon;
  // A longer tip is cut; the zeroed last character remains as terminator.
  wcsncpy(data_.szTip, tip.c_str(), sizeof(data_.szTip) / sizeof(data_.szTip[0]) - 1);
  added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
}

TrayIcon::~TrayIcon() {
  if (added_) Shell_NotifyIconW(NIM_DELETE, &data_);
}

// A failed attempt keeps an earlier success, so the destructor still deletes the icon.
void TrayIcon::Readd() { added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE || added_; }

bool TrayIcon::ShowBalloon(const std::wstring& title, const std::wstring& text, std::function<void()> onClick) {
  balloonClick_ = nullptr;
  // An empty text is how the shell is told to take a notice away.
  if (!added_ || text.empty()) return false;
  NOTIFYICONDATAW notice = data_;
  notice.uFlags = NIF_INFO;
  CopyCut(notice.szInfoTitle, title);
  CopyCut(notice.szInfo, text);
  notice.dwInfoFlags = NIIF_INFO;
  notice.uTimeout = 10000;  // Windows XP's; later ones take the user's own setting
  if (!Shell_NotifyIconW(NIM_MODIFY, &notice)) return false;
  balloonClick_ = std::move(onClick);
  return true;
}

bool TrayIcon::OnBalloonEvent(UINT event) {
  switch (event) {
    case NIN_BALLOONUSERCLICK: {
      // Taken out first: the action may show the next notice.
      std::function<void()> click = std::exchange(balloonClick_, nullptr);
      if (click) click();
      return true;
    }
    // The action stays when a notice times out or hides: the one it replaced sends that
    // after the new one is up, and Windows 10 keeps notices to click later.
    case NIN_BALLOONSHOW:
    case NIN_BALLOONHIDE:
    case NIN_BALLOONTIMEOUT:
      return true;
    default:
      return false;
  }
}

}  // namespace pictavo
