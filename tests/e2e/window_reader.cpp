// Reads and presses another program's windows from outside, as a screen reader does, for
// the end-to-end runs: they run it under wine64 beside the program, on the same display.
//
//   window_reader rows CAPTION [LIST_ID]      the list view's rows, its cells tab-separated
//   window_reader text CAPTION ID             a control's text
//   window_reader rect CAPTION [ID]           the window's or a control's screen rectangle
//   window_reader click CAPTION ID            BM_CLICK to a button
//   window_reader command CAPTION COMMAND_ID  posts WM_COMMAND to the window
//
// CAPTION names a top-level window; ids may be given in hex (0x7201). A control is looked
// for among all the window's descendants (a page's list inside the main window), a visible
// one first. Output is UTF-8, one line each. Exit code 1: no such window; 3: no such control; 4: the window did not
// answer or its memory could not be read; 2: wrong use.

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "base/utf8_wide.h"

namespace {

constexpr int kUsage = 2;
constexpr int kNoWindow = 1;
constexpr int kNoControl = 3;
constexpr int kNoAnswer = 4;
// A program that is being killed or hangs must not hang the reader with it.
constexpr UINT kAnswerWait = 5000;
constexpr int kCellChars = 1024;

void Print(const std::wstring& line) {
  const std::string bytes = pictavo::WideToUtf8(line) + "\n";
  DWORD written = 0;
  // Bytes as they are: the console's code page would turn the Chinese into question marks.
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

struct ControlSearch {
  int id;
  bool visibleOnly;
  HWND found;
};

BOOL CALLBACK LookAtControl(HWND control, LPARAM context) {
  auto& search = *reinterpret_cast<ControlSearch*>(context);
  if (GetDlgCtrlID(control) != search.id || (search.visibleOnly && !IsWindowVisible(control))) return TRUE;
  search.found = control;
  return FALSE;
}

// The window's descendant of that id: the pages hidden behind their tabs hold the same ids.
HWND FindControl(HWND window, int id) {
  for (const bool visibleOnly : {true, false}) {
    ControlSearch search{id, visibleOnly, nullptr};
    EnumChildWindows(window, &LookAtControl, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
  }
  return nullptr;
}

struct Search {
  const wchar_t* caption;
  int controlId;  // 0: any window of that caption
  HWND found;
};

// The first top-level window of the caption holding the control, so that another window
// of the same caption (a notice, a message box) is passed over.
BOOL CALLBACK LookAtWindow(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<Search*>(context);
  wchar_t text[512] = {};
  GetWindowTextW(window, text, static_cast<int>(std::size(text)));
  if (std::wcscmp(text, search.caption) != 0) return TRUE;
  if (search.controlId != 0 && !FindControl(window, search.controlId)) return TRUE;
  search.found = window;
  return FALSE;
}

HWND FindTopLevel(const wchar_t* caption, int controlId) {
  Search search{caption, controlId, nullptr};
  EnumWindows(&LookAtWindow, reinterpret_cast<LPARAM>(&search));
  if (!search.found && controlId != 0) {
    search.controlId = 0;  // the window is there, the control is not
    EnumWindows(&LookAtWindow, reinterpret_cast<LPARAM>(&search));
  }
  return search.found;
}

bool ParseId(const wchar_t* text, int* id) {
  wchar_t* end = nullptr;
  const unsigned long value = std::wcstoul(text, &end, 0);
  if (!end || *end != L'\0' || end == text || value > 0xFFFF) return false;
  *id = static_cast<int>(value);
  return true;
}

// Memory in another process, freed with it.
class RemoteMemory {
 public:
  RemoteMemory(HANDLE process, size_t size)
      : process_(process), address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
  ~RemoteMemory() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  void* get() const { return address_; }

 private:
  HANDLE process_;
  void* address_;
};

class ProcessHandle {
 public:
  explicit ProcessHandle(HANDLE handle) : handle_(handle) {}
  ~ProcessHandle() {
    if (handle_) CloseHandle(handle_);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerWait, &result)) return false;
  if (answer) *answer = static_cast<LRESULT>(result);
  return true;
}

// LVM_GETITEMTEXTW names its item and buffer by address, which is read in the list's own
// process: both live there, and the text is read back from it.
int PrintRows(HWND list) {
  LRESULT rows = 0;
  LRESULT columns = 0;
  const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  if (!Ask(list, LVM_GETITEMCOUNT, 0, 0, &rows) || !header || !Ask(header, HDM_GETITEMCOUNT, 0, 0, &columns)) {
    return kNoAnswer;
  }
  DWORD processId = 0;
  GetWindowThreadProcessId(list, &processId);
  const ProcessHandle process(OpenProcess(
      PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION, FALSE, processId));
  if (!process.get()) return kNoAnswer;
  const size_t textOffset = (sizeof(LVITEMW) + 15) & ~size_t{15};
  const RemoteMemory remote(process.get(), textOffset + kCellChars * sizeof(wchar_t));
  if (!remote.get()) return kNoAnswer;
  auto* remoteText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote.get()) + textOffset);
  for (int row = 0; row < rows; ++row) {
    std::wstring line;
    for (int column = 0; column < columns; ++column) {
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = row;
      item.iSubItem = column;
      item.pszText = remoteText;
      item.cchTextMax = kCellChars;
      const wchar_t none = L'\0';
      LRESULT length = 0;
      if (!WriteProcessMemory(process.get(), remote.get(), &item, sizeof(item), nullptr) ||
          !WriteProcessMemory(process.get(), remoteText, &none, sizeof(none), nullptr) ||
          !Ask(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.get()), &length)) {
        return kNoAnswer;
      }
      std::vector<wchar_t> text(kCellChars, L'\0');
      if (!ReadProcessMemory(process.get(), remoteText, text.data(), text.size() * sizeof(wchar_t), nullptr)) {
        return kNoAnswer;
      }
      text.back() = L'\0';
      if (column > 0) line += L'\t';
      line += text.data();
    }
    Print(line);
  }
  return 0;
}

int PrintText(HWND control) {
  LRESULT length = 0;
  if (!Ask(control, WM_GETTEXTLENGTH, 0, 0, &length)) return kNoAnswer;
  // WM_GETTEXT is carried across processes by the system itself.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  LRESULT copied = 0;
  if (!Ask(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), &copied)) return kNoAnswer;
  text.resize(static_cast<size_t>(copied));
  Print(text);
  return 0;
}

int PrintRect(HWND window) {
  RECT bounds{};
  if (!GetWindowRect(window, &bounds)) return kNoAnswer;
  Print(std::to_wstring(bounds.left) + L" " + std::to_wstring(bounds.top) + L" " +
        std::to_wstring(bounds.right - bounds.left) + L" " + std::to_wstring(bounds.bottom - bounds.top));
  return 0;
}

int Run(int count, wchar_t** arguments) {
  if (count < 3) return kUsage;
  const std::wstring verb = arguments[1];
  const wchar_t* caption = arguments[2];
  int id = 0;
  const bool idGiven = count >= 4;
  if (count > 4 || (idGiven && !ParseId(arguments[3], &id))) return kUsage;
  if (verb == L"rows" && !idGiven) id = 0x7201;  // the queue window's list
  const bool needsId = verb == L"text" || verb == L"click" || verb == L"command";
  if (needsId && !idGiven) return kUsage;

  const HWND window = FindTopLevel(caption, verb == L"command" ? 0 : id);
  if (!window) return kNoWindow;
  if (verb == L"command") {
    return PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0) ? 0 : kNoAnswer;
  }
  const HWND control = id != 0 ? FindControl(window, id) : window;
  if (!control) return kNoControl;
  if (verb == L"rows") return PrintRows(control);
  if (verb == L"text") return PrintText(control);
  if (verb == L"rect") return PrintRect(control);
  if (verb == L"click") {
    // Posted: the click may open a window or a box that would hold a sent message up.
    return PostMessageW(control, BM_CLICK, 0, 0) ? 0 : kNoAnswer;
  }
  return kUsage;
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
  const int code = Run(count, arguments);
  if (code == kUsage) {
    std::fputs("usage: window_reader rows|text|rect|click|command CAPTION [ID]\n", stderr);
  }
  return code;
}
