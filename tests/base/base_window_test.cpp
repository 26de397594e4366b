#include "base/base_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace pictavo {
namespace {

constexpr UINT kAsk = WM_APP + 1;  // answered with a value only the object knows

// An object that makes its own window and notes what reaches it.
class Recorder : public BaseWindow<Recorder> {
 public:
  explicit Recorder(int answer) : answer_(answer) { Create(0, L"", WS_POPUP, 0, 0, 10, 10); }
  using BaseWindow::Destroy;

  int answer_;
  bool sawCreateWithItsWindow = false;
  int destroys = 0;

 private:
  friend BaseWindow;
  static constexpr const wchar_t* kClassName = L"PictavoTestRecorder";
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_CREATE:
        sawCreateWithItsWindow = window_ != nullptr;
        return 0;
      case WM_DESTROY:
        ++destroys;
        return 0;
      case kAsk:
        return answer_;
      default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
  }
};

// A window created by class name, like a control: it makes and ends its object.
int g_made = 0;
int g_ended = 0;
class Owned : public BaseWindow<Owned, WindowLifetime::kWindowOwnsObject> {
 public:
  static constexpr const wchar_t* kClassName = L"PictavoTestOwned";
  Owned() { ++g_made; }
  ~Owned() { ++g_ended; }

 private:
  friend BaseWindow;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kAsk) return reinterpret_cast<LRESULT>(this);
    return DefWindowProcW(window_, message, wParam, lParam);
  }
};

// What the frame does to a window it takes over: its own procedure on top, calling the
// one that was there.
WNDPROC g_beneath = nullptr;
int g_seenAbove = 0;
LRESULT CALLBACK Above(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAsk) ++g_seenAbove;
  return CallWindowProcW(g_beneath, window, message, wParam, lParam);
}

TEST(BaseWindowTest, TheObjectSeesItsWindowFromCreationAndBeneathAProcedureInstalledLater) {
  Recorder recorder(42);
  const HWND window = recorder.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(recorder.sawCreateWithItsWindow);
  EXPECT_EQ(Recorder::FromWindow(window), &recorder);
  EXPECT_EQ(SendMessageW(window, kAsk, 0, 0), 42);

  g_beneath = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Above)));
  EXPECT_EQ(SendMessageW(window, kAsk, 0, 0), 42);
  EXPECT_EQ(g_seenAbove, 1);
}

TEST(BaseWindowTest, FromWindowTrustsOnlyWindowsOfItsOwnClassTiedToAnObject) {
  Recorder recorder(1);
  // Another class whose user data happens to hold the same pointer.
  const HWND other =
      CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  SetWindowLongPtrW(other, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&recorder));
  // The right class, made by name with no object behind it.
  const HWND bare = CreateWindowExW(0, L"PictavoTestRecorder", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(bare, nullptr);

  EXPECT_EQ(Recorder::FromWindow(other), nullptr);
  EXPECT_EQ(Owned::FromWindow(recorder.Window()), nullptr);
  EXPECT_EQ(Recorder::FromWindow(bare), nullptr);
  EXPECT_EQ(SendMessageW(bare, kAsk, 0, 0), 0);  // the default procedure's answer
  EXPECT_EQ(Recorder::FromWindow(nullptr), nullptr);
  DestroyWindow(other);
  DestroyWindow(bare);
}

TEST(BaseWindowTest, EndingTheObjectUntiesItBeforeTheWindowGoes) {
  // The main window relies on this: its WM_DESTROY ends the message loop only when the
  // window is closed, not when the object ends.
  Recorder recorder(1);
  const HWND window = recorder.Window();
  recorder.Destroy();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(recorder.destroys, 0);
  EXPECT_EQ(recorder.Window(), nullptr);
}

TEST(BaseWindowTest, AWindowDestroyedOnItsOwnLeavesTheObjectUntied) {
  Recorder recorder(7);
  const HWND window = recorder.Window();
  DestroyWindow(window);
  EXPECT_EQ(recorder.destroys, 1);
  EXPECT_EQ(recorder.Window(), nullptr);  // so its end destroys nothing that reuses the handle
  EXPECT_EQ(Recorder::FromWindow(window), nullptr);
}

TEST(BaseWindowTest, AWindowMadeByClassNameMakesAndEndsItsOwnObject) {
  g_made = g_ended = 0;
  ASSERT_NE(Owned::WindowClass(), 0);
  const HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(parent, nullptr);
  std::vector<HWND> boxes;
  for (int i = 0; i < 3; ++i) {
    boxes.push_back(CreateWindowExW(0, Owned::kClassName, L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr,
                                    GetModuleHandleW(nullptr), nullptr));
    ASSERT_NE(boxes.back(), nullptr);
  }
  EXPECT_EQ(g_made, 3);
  EXPECT_EQ(g_ended, 0);
  for (const HWND box : boxes) {
    Owned* object = Owned::FromWindow(box);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Window(), box);
    EXPECT_EQ(SendMessageW(box, kAsk, 0, 0), reinterpret_cast<LRESULT>(object));
  }
  DestroyWindow(boxes[0]);
  EXPECT_EQ(g_ended, 1);
  DestroyWindow(parent);  // the children go with it
  EXPECT_EQ(g_ended, 3);
}

}  // namespace
}  // namespace pictavo
