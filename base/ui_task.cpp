#include "base/ui_task.h"

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>

namespace pictavo {
namespace {

// A private message (WM_APP range: ours alone) whose lParam owns a heap UiTask.
constexpr UINT kRunTaskMessage = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"PictavoUiTasks";

// Each UI thread's task window, and which of them is the program's; written by the UI
// threads, read by any poster.
std::mutex g_guard;
std::map<DWORD, HWND> g_windows;
DWORD g_uiThreadId = 0;

LRESULT CALLBACK TaskWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTaskMessage) {
    std::unique_ptr<UiTask> task(reinterpret_cast<UiTask*>(lParam));
    // No exception may cross the message loop (it ends the program); a task that throws
    // is dropped, and the tasks after it still run.
    try {
      if (task && *task) (*task)();
    } catch (...) {
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Frees the tasks that were posted but never delivered.
void DropQueuedTasks(HWND hwnd) {
  MSG msg;
  while (PeekMessageW(&msg, hwnd, kRunTaskMessage, kRunTaskMessage, PM_REMOVE)) {
    delete reinterpret_cast<UiTask*>(msg.lParam);
  }
}

HWND WindowOf(DWORD threadId) {
  std::lock_guard lock(g_guard);
  const auto found = g_windows.find(threadId);
  return found == g_windows.end() ? nullptr : found->second;
}

}  // namespace

void InitUiTasks() {
  const DWORD thread = GetCurrentThreadId();
  if (WindowOf(thread)) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = TaskWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kWindowClass;
  RegisterClassW(&wc);  // fails harmlessly when already registered
  HWND hwnd = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!hwnd) return;
  std::lock_guard lock(g_guard);
  g_windows[thread] = hwnd;
  if (g_uiThreadId == 0) g_uiThreadId = thread;
}

void ShutdownUiTasks() {
  const DWORD thread = GetCurrentThreadId();
  HWND hwnd = nullptr;
  {
    std::lock_guard lock(g_guard);
    const auto found = g_windows.find(thread);
    if (found == g_windows.end()) return;
    hwnd = found->second;
    g_windows.erase(found);
    if (g_uiThreadId == thread) g_uiThreadId = 0;
  }
  DropQueuedTasks(hwnd);
  DestroyWindow(hwnd);
  DropQueuedTasks(hwnd);
}

bool PostUiTaskToThread(unsigned long threadId, UiTask task) {
  HWND hwnd = WindowOf(threadId);
  if (!hwnd) return false;
  auto owned = std::make_unique<UiTask>(std::move(task));
  if (!PostMessageW(hwnd, kRunTaskMessage, 0, reinterpret_cast<LPARAM>(owned.get()))) {
    return false;  // the unique_ptr frees the task
  }
  owned.release();  // the window procedure owns it now
  return true;
}

bool PostUiTask(UiTask task) {
  DWORD thread = 0;
  {
    std::lock_guard lock(g_guard);
    thread = g_uiThreadId;
  }
  return thread != 0 && PostUiTaskToThread(thread, std::move(task));
}

bool OnUiThread() {
  std::lock_guard lock(g_guard);
  return g_uiThreadId != 0 && g_uiThreadId == GetCurrentThreadId();
}

}  // namespace pictavo
