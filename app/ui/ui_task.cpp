#include "app/ui/ui_task.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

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

bool RunOnUiThread(const UiTask& task) {
  if (OnUiThread()) {
    task();
    return true;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable signal;
    bool finished = false;
  };
  auto done = std::make_shared<Done>();
  bool posted = PostUiTask([task, done] {
    task();
    std::lock_guard lock(done->mutex);
    done->finished = true;
    done->signal.notify_all();
  });
  if (!posted) return false;
  std::unique_lock lock(done->mutex);
  // A task dropped at shutdown never finishes; the wait ends when the window is gone.
  while (!done->finished) {
    if (done->signal.wait_for(lock, std::chrono::milliseconds(100), [&] { return done->finished; })) break;
    if (!g_window.load()) return false;
  }
  return true;
}

}  // namespace pictavo
