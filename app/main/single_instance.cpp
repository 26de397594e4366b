#include "app/main/single_instance.h"

#include <cwchar>
#include <utility>

#include "app/main/main_menu.h"
#include "base/base_window.h"

namespace pictavo {
namespace {

constexpr wchar_t kDoorClass[] = L"PictavoProgramFolder";
// A second start asks the running program to show itself (no payload).
constexpr UINT kShowProgramMessage = WM_APP + 1;

DWORD FullPath(const std::wstring& path, std::wstring& out) {
  out.resize(MAX_PATH);
  for (;;) {
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
    if (length == 0) return 0;
    if (length < out.size()) {
      out.resize(length);
      return length;
    }
    out.resize(length);
  }
}

// Long names for the short (8.3) ones; an existing folder only.
DWORD LongPath(const std::wstring& path, std::wstring& out) {
  out.resize(MAX_PATH);
  for (;;) {
    const DWORD length = GetLongPathNameW(path.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (length == 0) return 0;
    if (length < out.size()) {
      out.resize(length);
      return length;
    }
    out.resize(length);
  }
}

std::wstring NormalForm(std::wstring path) {
  std::wstring resolved;
  if (FullPath(path, resolved)) path = resolved;
  if (LongPath(path, resolved)) path = resolved;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\" + path.substr(7);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  // The file system compares names without case, as the invariant upper-casing does.
  if (!path.empty()) {
    std::wstring upper(path.size(), L'\0');
    const int length = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path.c_str(), static_cast<int>(path.size()),
                                    upper.data(), static_cast<int>(upper.size()));
    if (length > 0) {
      upper.resize(static_cast<size_t>(length));
      path = std::move(upper);
    }
  }
  return path;
}

std::wstring HashText(uint64_t hash) {
  wchar_t hex[17] = {};
  std::swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

std::wstring MutexName(const std::wstring& hashText) { return L"Local\\Pictavo-" + hashText; }

// Finds the running program of the folder and asks it to show itself; false when it has
// no door (yet, or any more).
bool KnockAtDoor(const std::wstring& hashText) {
  const HWND door = FindWindowExW(HWND_MESSAGE, nullptr, kDoorClass, hashText.c_str());
  if (!door) return false;
  // This program was just started by the user, so it may hand the foreground on.
  DWORD process = 0;
  GetWindowThreadProcessId(door, &process);
  if (process != 0) AllowSetForegroundWindow(process);
  DWORD_PTR result = 0;
  SendMessageTimeoutW(door, kShowProgramMessage, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
  return true;
}

}  // namespace

// A message-only window named after the folder's hash: found by name from another
// process, never shown.
class ProgramFolderClaim::Door : public BaseWindow<Door> {
 public:
  explicit Door(const std::wstring& hashText) { Create(0, hashText.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE); }
  void SetMainWindow(HWND window) { mainWindow_ = window; }

 private:
  friend BaseWindow;
  static constexpr const wchar_t* kClassName = kDoorClass;

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kShowProgramMessage) return DefWindowProcW(window_, message, wParam, lParam);
    if (mainWindow_ && IsWindow(mainWindow_)) {
      // "显示程序", as if chosen from the program's own menu.
      SendMessageW(mainWindow_, WM_COMMAND, MAKEWPARAM(kShowWindowCommand, 0), 0);
      SetForegroundWindow(mainWindow_);
    }
    return 0;
  }

  HWND mainWindow_ = nullptr;
};

std::wstring ProgramFolderOfThisProcess() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

uint64_t ProgramFolderHash(const std::wstring& folder) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a over the UTF-16 units
  for (const wchar_t c : NormalForm(folder)) {
    const auto unit = static_cast<uint16_t>(c);
    for (const uint8_t byte : {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)}) {
      hash ^= byte;
      hash *= 1099511628211ull;
    }
  }
  return hash;
}

std::wstring ProgramFolderMutexName(const std::wstring& folder) {
  return MutexName(HashText(ProgramFolderHash(folder)));
}

ProgramFolderClaim::ProgramFolderClaim() = default;

ProgramFolderClaim::~ProgramFolderClaim() { Release(); }

void ProgramFolderClaim::Release() {
  door_.reset();  // first: a second start that finds no door waits for the mark
  if (held_ && mutex_) ReleaseMutex(mutex_.get());
  held_ = false;
  mutex_ = KernelHandle();
}

bool ProgramFolderClaim::Claim(const std::wstring& folder, std::chrono::milliseconds wait) {
  Release();
  const std::wstring hashText = HashText(ProgramFolderHash(folder));
  mutex_ = KernelHandle(CreateMutexW(nullptr, FALSE, MutexName(hashText).c_str()));
  if (!mutex_) return true;
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // A program that is leaving lets go of the mark once it has ended; one that crashed
    // lets go of it too (abandoned).
    const DWORD taken = WaitForSingleObject(mutex_.get(), 100);
    if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) {
      held_ = true;
      door_ = std::make_unique<Door>(hashText);
      return true;
    }
    if (taken == WAIT_FAILED) return true;
    if (KnockAtDoor(hashText)) return false;
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

void ProgramFolderClaim::ShowOnSecondStart(HWND mainWindow) {
  if (door_) door_->SetMainWindow(mainWindow);
}

}  // namespace pictavo
