/*
 * Keeps one notification record for adding, restoring and deleting the icon; the shell recognises
 * it by window and uID.
 */
#include "app/main/tray_icon.h"

#include <shellapi.h>

#include <cwchar>

namespace pictavo {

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

}  // namespace pictavo
