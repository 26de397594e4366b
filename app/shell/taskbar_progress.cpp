#include "app/shell/taskbar_progress.h"

#include <algorithm>
#include <utility>

namespace pictavo {
namespace {

TBPFLAG FlagOf(TaskbarState state) {
  switch (state) {
    case TaskbarState::kNone:
      return TBPF_NOPROGRESS;
    case TaskbarState::kNormal:
      return TBPF_NORMAL;
    case TaskbarState::kPaused:
      return TBPF_PAUSED;
    case TaskbarState::kError:
      return TBPF_ERROR;
  }
  return TBPF_NOPROGRESS;
}

// A program run as administrator gets the shell's message only when it lets it through.
// Looked up, since Windows before 7 has no such function and would not start the program.
void AllowFromShell(HWND window, UINT message) {
  using Filter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto filter =
      user32 ? reinterpret_cast<Filter>(reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilterEx")))
             : nullptr;
  if (filter) filter(window, message, MSGFLT_ALLOW, nullptr);
}

}  // namespace

ComObject<ITaskbarList3> MakeSystemTaskbarList() {
  ITaskbarList3* made = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              reinterpret_cast<void**>(&made))) ||
      !made) {
    return {};
  }
  ComObject<ITaskbarList3> list(made);
  if (FAILED(list.get()->HrInit())) return {};
  return list;
}

TaskbarProgress::TaskbarProgress(HWND window, TaskbarListMaker make)
    : window_(window), make_(std::move(make)), buttonCreated_(RegisterWindowMessageW(L"TaskbarButtonCreated")) {
  if (buttonCreated_ != 0 && window_) AllowFromShell(window_, buttonCreated_);
}

bool TaskbarProgress::OnWindowMessage(UINT message) {
  if (buttonCreated_ == 0 || message != buttonCreated_) return false;
  // A new button (Explorer restarted, or the window shows again): a new list, told all.
  list_.Reset();
  if (make_ && com_.Ready()) list_ = make_();
  shownKnown_ = false;
  Show();
  return true;
}

void TaskbarProgress::SetProgress(uint64_t done, uint64_t total) {
  done_ = done;
  total_ = total;
  Show();
}

void TaskbarProgress::SetState(TaskbarState state) {
  state_ = state;
  Show();
}

void TaskbarProgress::Show() {
  if (!list_) return;
  const uint64_t total = std::max<uint64_t>(total_, 1);
  const uint64_t done = std::min(done_, total);
  bool shown = true;
  const bool stateChanged = !shownKnown_ || state_ != shownState_;
  if (stateChanged) shown = SUCCEEDED(list_.get()->SetProgressState(window_, FlagOf(state_)));
  // No value while there is no progress: a value would turn the bar on again. After a
  // state with none the bar's value is not to be trusted, so it is given again.
  const bool valueChanged = stateChanged || done != shownDone_ || total != shownTotal_;
  if (state_ != TaskbarState::kNone && valueChanged) {
    shown = SUCCEEDED(list_.get()->SetProgressValue(window_, done, total)) && shown;
  }
  // A call the shell failed is made again next time.
  shownKnown_ = shown;
  shownState_ = state_;
  shownDone_ = done;
  shownTotal_ = total;
}

}  // namespace pictavo
