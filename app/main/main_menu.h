#pragma once
// The main window's pop-up menu ("右键菜单"): never shown as a menu bar, only popped up
// from a right-click, the frame's help button or the tray icon.

#include <windows.h>

#include "base/gdi_handles.h"

namespace pictavo {

enum MainMenuCommand : UINT {
  kSpringCommand = 40001,  // "春意盎然"
  kSummerCommand,          // "夏日清凉"
  kAutumnCommand,          // "秋高气爽"
  kWinterCommand,          // "冬天快乐"
  kCustomSkinCommand,      // "自定义…"
  kVisitSiteCommand,       // "访问官网"
  kShowWindowCommand,      // "显示程序"
  kExitCommand,            // "退出"
  kParallel1Command,       // "同时下载" > "1张"
  kParallel2Command,       // "2张"
  kParallel4Command,       // "4张"
  kParallel8Command,       // "8张"
  kSkipSavedCommand,       // "跳过已下载的图片"
  kQueueWindowCommand,     // "下载队列"
};

// The number of pictures at once a "同时下载" command chooses; 0 for any other command.
int ParallelOfCommand(UINT command);

class MainMenu {
 public:
  MainMenu();
  MainMenu(const MainMenu&) = delete;
  MainMenu& operator=(const MainMenu&) = delete;

  // Pops the menu up at the mouse position; the chosen command arrives at owner as
  // WM_COMMAND.
  void PopUp(HWND owner) const;

  HMENU Popup() const { return popup_; }

  // Marks the current download choices.
  void ShowParallel(int count) const;
  void ShowSkipSaved(bool skip) const;

 private:
  MenuHandle bar_;  // the hidden top-level menu; owns popup_ and its sub-menu
  HMENU popup_ = nullptr;
};

}  // namespace pictavo
