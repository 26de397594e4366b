#pragma once
// A kernel object's handle (a file, an event, a thread), closed with CloseHandle.
#include <windows.h>

#include <utility>

namespace pictavo {

class KernelHandle {
 public:
  KernelHandle() = default;
  // CreateFile answers INVALID_HANDLE_VALUE where most others answer null: both are none.
  explicit KernelHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  KernelHandle(KernelHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  KernelHandle& operator=(KernelHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~KernelHandle() { Close(); }

  // Closes it now; false when closing failed, which for a file just written can mean that
  // what was written did not all reach the disk.
  bool Close() { return !handle_ || CloseHandle(std::exchange(handle_, nullptr)) != FALSE; }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace pictavo
