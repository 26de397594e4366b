#pragma once
// COM on the thread that uses the shell's objects, and the objects themselves, each
// released by its owner.

#include <windows.h>

#include <objbase.h>

#include "base/unique_handle.h"

namespace pictavo {

// COM for this thread while the object lives. The shell's objects want a single-threaded
// apartment; a thread already in another keeps it, and COM still works there. Calls are
// counted per thread, so any number of these may nest.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  bool Ready() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

inline void ReleaseComObject(IUnknown* object) { object->Release(); }

// One reference to a COM object, released when its owner goes.
template <typename Interface>
using ComObject = UniqueHandle<Interface*, &ReleaseComObject>;

}  // namespace pictavo
