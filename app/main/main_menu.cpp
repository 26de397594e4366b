#include "app/main/main_menu.h"

namespace pictavo {

MainMenu::MainMenu() {
  HMENU skins = CreatePopupMenu();
  AppendMenuW(skins, MF_STRING, kSpringCommand, L"春意盎然");
  AppendMenuW(skins, MF_STRING, kSummerCommand, L"夏日清凉");
  AppendMenuW(skins, MF_STRING, kAutumnCommand, L"秋高气爽");
  AppendMenuW(skins, MF_STRING, kWinterCommand, L"冬天快乐");
  AppendMenuW(skins, MF_STRING, kCustomSkinCommand, L"自定义…");

  popup_ = CreatePopupMenu();
  AppendMenuW(popup_, MF_POPUP, reinterpret_cast<UINT_PTR>(skins), L"更换皮肤");
  AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popup_, MF_STRING, kVisitSiteCommand, L"访问官网");
  AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popup_, MF_STRING, kShowWindowCommand, L"显示程序");
  AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popup_, MF_STRING, kExitCommand, L"退出");

  bar_.Reset(CreateMenu());
  AppendMenuW(bar_.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(popup_), L"右键菜单");
}

void MainMenu::PopUp(HWND owner) const {
  POINT at{};
  GetCursorPos(&at);
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(owner);
  TrackPopupMenu(popup_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
  PostMessageW(owner, WM_NULL, 0, 0);
}

}  // namespace pictavo
