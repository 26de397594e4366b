#pragma once
// Owns one WinINet handle and closes it through the interface that opened it.

#include "web/request/internet_api.h"

namespace pictavo {

class InternetHandle {
 public:
  InternetHandle(InternetApi& api, HINTERNET handle) : api_(&api), handle_(handle) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() { Close(); }

  HINTERNET Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  void Close() {
    if (handle_ != nullptr) {
      api_->CloseHandle(handle_);
      handle_ = nullptr;
    }
  }

 private:
  InternetApi* api_;
  HINTERNET handle_;
};

}  // namespace pictavo
