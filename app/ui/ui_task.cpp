#include "app/ui/ui_task.h"

#include <windows.h>

#include <atomic>
#include <memory>

namespace pictavo {
namespace {

// A private message (WM_APP range: ours alone) whose lParam owns a heap UiTask.
constexpr UINT kRunTaskMessage = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"PictavoUiTasks";

std::atomic<HWND> g_window{nullptr};
std::atomic<DWORD> g_uiThreadId{0};

LRESULT CALLBACK TaskWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunTaskMessage) {
    std::unique_ptr<UiTask> task(reinterpret_cast<UiTask*>(lParam));
    if (task && *task) (*task)();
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

}  // namespace

void InitUiTasks() {
  if (g_window.load()) return;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = TaskWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kWindowClass;
  RegisterClassW(&wc);  // fails harmlessly when already registered
  HWND hwnd = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              instance, nullptr);
  g_uiThreadId = GetCurrentThreadId();
  g_window = hwnd;
}

void ShutdownUiTasks() {
  HWND hwnd = g_window.exchange(nullptr);
  if (!hwnd) return;
  DropQueuedTasks(hwnd);
  DestroyWindow(hwnd);
  DropQueuedTasks(hwnd);
}

bool PostUiTask(UiTask task) {
  HWND hwnd = g_window.load();
  if (!hwnd) return false;
  auto owned = std::make_unique<UiTask>(std::move(task));
  if (!PostMessageW(hwnd, kRunTaskMessage, 0, reinterpret_cast<LPARAM>(owned.get()))) {
    return false;  // the unique_ptr frees the task
  }
  owned.release();  // the window procedure owns it now
  return true;
}

bool OnUiThread() { return g_uiThreadId.load() == GetCurrentThreadId(); }

}  // namespace pictavo
