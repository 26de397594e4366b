#pragma once
// A window class and the C++ object behind each of its windows. T derives from
// BaseWindow<T> and names its class:
//
//   class Page : public BaseWindow<Page> {
//     friend BaseWindow;                                    // reaches what follows
//     static constexpr const wchar_t* kClassName = L"...";
//     static void DescribeClass(WNDCLASSW& wc);             // optional: style, icon, brush
//     LRESULT HandleMessage(UINT, WPARAM, LPARAM);          // optional: a thin switch over OnX
//   };
//
// The class is registered once per T with one procedure, which finds the object from the
// window: the object is tied to the window at WM_NCCREATE and untied at WM_NCDESTROY, so
// no message after that reaches it. The procedure stays the class's own, so a procedure
// the frame installs later on top of it (keeping the old one to call) keeps working.
#include <windows.h>

#include <memory>
#include <utility>

namespace pictavo {

// Who makes and ends the object behind a window.
enum class WindowLifetime {
  // The object creates its window (Create) and destroys it when it ends.
  kObjectOwnsWindow,
  // The window is created by class name, like a control, with no object to pass: it makes
  // its T at WM_NCCREATE and deletes it at WM_NCDESTROY.
  kWindowOwnsObject,
};

template <typename T, WindowLifetime kLifetime = WindowLifetime::kObjectOwnsWindow>
class BaseWindow {
 public:
  BaseWindow(const BaseWindow&) = delete;
  BaseWindow& operator=(const BaseWindow&) = delete;

  HWND Window() const { return window_; }

  // The object behind a window of T's class; null for a window of any other class (its
  // GWLP_USERDATA means something else) and for one no longer tied to an object.
  static T* FromWindow(HWND window) {
    const ATOM atom = WindowClass();
    if (!window || !atom || GetClassLongPtrW(window, GCW_ATOM) != atom) return nullptr;
    return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }

  // Registers the class on first use; its atom, 0 if registering failed.
  static ATOM WindowClass() {
    static const ATOM atom = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &BaseWindow::Procedure;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.lpszClassName = T::kClassName;
      T::DescribeClass(wc);
      return RegisterClassW(&wc);
    }();
    return atom;
  }

 protected:
  BaseWindow() = default;
  ~BaseWindow() { Destroy(); }

  // Creates this object's window; false if it could not be made.
  bool Create(DWORD exStyle, const wchar_t* text, DWORD style, int x, int y, int width, int height,
              HWND parent = nullptr, HMENU menuOrId = nullptr) {
    static_assert(kLifetime == WindowLifetime::kObjectOwnsWindow, "such a window makes its own object");
    if (!WindowClass()) return false;
    CreateWindowExW(exStyle, T::kClassName, text, style, x, y, width, height, parent, menuOrId,
                    GetModuleHandleW(nullptr), static_cast<T*>(this));
    return window_ != nullptr;
  }

  // Unties the object first, so that the messages of its own destruction no longer reach
  // it, then destroys the window. For a derived class that must end the window before its
  // members; the base's destructor does it otherwise.
  void Destroy() {
    if (!window_) return;
    const HWND window = std::exchange(window_, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }

  // What T does not declare for itself.
  static void DescribeClass(WNDCLASSW&) {}
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window_, message, wParam, lParam);
  }

  HWND window_ = nullptr;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    T* self = nullptr;
    if (message == WM_NCCREATE) {
      if constexpr (kLifetime == WindowLifetime::kWindowOwnsObject) {
        self = std::make_unique<T>().release();  // deleted at WM_NCDESTROY
      } else {
        self = static_cast<T*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
      }
      if (self) {
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      }
    } else {
      self = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      self->window_ = nullptr;
      if constexpr (kLifetime == WindowLifetime::kWindowOwnsObject) {
        const std::unique_ptr<T> ended(self);
      }
      return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->HandleMessage(message, wParam, lParam);
  }
};

}  // namespace pictavo
