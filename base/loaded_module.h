#pragma once
// A library loaded with LoadLibrary, freed when its owner ends.
#include <windows.h>

#include "base/unique_handle.h"

namespace pictavo {

using LoadedModule = UniqueHandle<HMODULE, FreeLibrary>;

}  // namespace pictavo
