/*
 * Builds the pop-up menu once, at construction; later calls change its check marks or show it. A
 * chosen item reaches the owner window as WM_COMMAND, where ParallelOfCommand turns a parallel
 * item into its count and ShowParallel turns a count back into a mark. No item starts out marked,
 * so the owner must call ShowParallel and ShowSkipSaved before the menu tells the current
 * settings.
 */
#include "app/main/main_menu.h"

namespace pictavo {

MainMenu::MainMenu() {
  HMENU skins = CreatePopupMenu();
  AppendMenuW(skins, MF_STRING, kSpringCommand, L"春意盎然");
  AppendMenuW(skins, MF_STRING, kSummerCommand, L"夏日清凉");
  AppendMenuW(skins, MF_STRING, kAutumnCommand, L"秋高气爽");
  AppendMenuW(skins, MF_STRING, kWinterCommand, L"冬天快乐");
  AppendMenuW(skins, MF_STRING, kCustomSkinCommand, L"自定义…");

  HMENU parallel = CreatePopupMenu();
  AppendMenuW(parallel, MF_STRING, kParallel1Command, L"1张");
  AppendMenuW(parallel, MF_STRING, kParallel2Command, L"2张");
  AppendMenuW(parallel, MF_STRING, kParallel4Command, L"4张");
  AppendMenuW(parallel, MF_STRING, kParallel8Command, L"8张");

  popup_ = CreatePopupMenu();
  AppendMenuW(popup_, MF_POPUP, reinterpret_cast<UINT_PTR>(skins), L"更换皮肤");
  AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popup_, MF_POPUP, reinterpret_cast<UINT_PTR>(parallel), L"同时下载");
  AppendMenuW(popup_, MF_STRING, kSkipSavedCommand, L"跳过已下载的图片");
  AppendMenuW(popup_, MF_STRING, kQueueWindowCommand, L"下载队列");
  AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popup_, MF_STRING, kVisitSiteCommand, L"访问官网");
  AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popup_, MF_STRING, kShowWindowCommand, L"显示程序");
  AppendMenuW(popup_, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popup_, MF_STRING, kExitCommand, L"退出");

  // MF_POPUP ties each menu to its parent, so destroying the bar takes popup_ and both sub-menus
  // along; none may be destroyed separately.
  bar_.Reset(CreateMenu());
  AppendMenuW(bar_.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(popup_), L"右键菜单");
}

int ParallelOfCommand(UINT command) {
  switch (command) {
    case kParallel1Command:
      return 1;
    case kParallel2Command:
      return 2;
    case kParallel4Command:
      return 4;
    case kParallel8Command:
      return 8;
    default:
      return 0;
  }
}

void MainMenu::ShowParallel(int count) const {
  // A count without an item of its own falls to the first: 3 marks "1张".
  const UINT chosen = count == 8   ? kParallel8Command
                      : count == 4 ? kParallel4Command
                      : count == 2 ? kParallel2Command
                                   : kParallel1Command;
  // Clears the other marks in the id range, so the four parallel ids must stay consecutive.
  CheckMenuRadioItem(popup_, kParallel1Command, kParallel8Command, chosen, MF_BYCOMMAND);
}

void MainMenu::ShowSkipSaved(bool skip) const {
  CheckMenuItem(popup_, kSkipSavedCommand, MF_BYCOMMAND | (skip ? MF_CHECKED : MF_UNCHECKED));
}

void MainMenu::PopUp(HWND owner) const {
  POINT at{};
  GetCursorPos(&at);
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(owner);
  TrackPopupMenu(popup_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
  // TrackPopupMenu returns once the menu closes; this empty message forces a task switch, without
  // which the next pop-up could vanish at once.
  PostMessageW(owner, WM_NULL, 0, 0);
}

}  // namespace pictavo
