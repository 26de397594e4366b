#include "frame/object/status_text_dispatch.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace pictavo {

namespace {

// Private message of the dispatcher window; lParam owns a StatusTextPayload.
constexpr UINT kStatusTextMessage = WM_APP + 0x51;
constexpr wchar_t kDispatcherClass[] = L"PictavoFrameStatusDispatcher";

struct StatusTextPayload {
  HWND window;
  std::string text;
};

// Written by each UI thread when it makes its dispatcher, read by any poster.
std::mutex dispatchersGuard;
std::map<DWORD, HWND> dispatchers;
// Set by the UI threads, read by the dispatchers on those threads.
std::atomic<StatusTextApplier> applier{nullptr};

LRESULT CALLBACK DispatcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kStatusTextMessage) {
    std::unique_ptr<StatusTextPayload> payload(reinterpret_cast<StatusTextPayload*>(lParam));
    const StatusTextApplier apply = applier.load();
    if (payload && apply && IsWindow(payload->window)) apply(payload->window, payload->text);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void EnsureStatusDispatcher(StatusTextApplier apply) {
  const DWORD thread = GetCurrentThreadId();
  std::lock_guard lock(dispatchersGuard);
  applier = apply;
  if (auto found = dispatchers.find(thread); found != dispatchers.end() && IsWindow(found->second)) return;
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DispatcherProc;
  windowClass.hInstance = module;
  windowClass.lpszClassName = kDispatcherClass;
  RegisterClassExW(&windowClass);  // fails harmlessly when a second thread registers again
  HWND dispatcher = CreateWindowExW(0, kDispatcherClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
  if (dispatcher) dispatchers[thread] = dispatcher;
}

bool PostStatusText(HWND window, std::string text) {
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  HWND dispatcher = nullptr;
  {
    std::lock_guard lock(dispatchersGuard);
    if (auto found = dispatchers.find(thread); found != dispatchers.end()) dispatcher = found->second;
  }
  if (!dispatcher) return false;
  auto payload = std::make_unique<StatusTextPayload>(StatusTextPayload{window, std::move(text)});
  if (!PostMessageW(dispatcher, kStatusTextMessage, 0, reinterpret_cast<LPARAM>(payload.get()))) return false;
  payload.release();  // the dispatcher owns it now
  return true;
}

}  // namespace pictavo
