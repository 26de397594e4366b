#pragma once
// A library loaded with LoadLibrary, freed when its owner ends.
#include <windows.h>

#include <utility>

namespace pictavo {

class LoadedModule {
 public:
  LoadedModule() = default;
  explicit LoadedModule(HMODULE module) : module_(module) {}
  LoadedModule(LoadedModule&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
  LoadedModule& operator=(LoadedModule&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.module_, nullptr));
    return *this;
  }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule() { Reset(); }

  void Reset(HMODULE module = nullptr) {
    if (module_) FreeLibrary(module_);
    module_ = module;
  }
  HMODULE get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }

 private:
  HMODULE module_ = nullptr;
};

}  // namespace pictavo
