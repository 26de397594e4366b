// One program per program folder: the real program copied into two folders and started
// several times, as a user starts it from the folder's icon.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/main/main_menu.h"
#include "app/main/single_instance.h"
#include "base/kernel_handle.h"
#include "base/utf8_wide.h"
#include "tests/app/main/program_fixture.h"

namespace pictavo::testing {
namespace {

// The program the build made (PICTAVO_PROGRAM, a path of the machine the tests run on).
std::wstring BuiltProgram() {
  const char* path = std::getenv("PICTAVO_PROGRAM");
  if (!path || !*path) return {};
  std::wstring windows = Utf8ToWide(path);
  if (!windows.empty() && windows.front() == L'/') windows = L"Z:" + windows;  // Wine's drive for the root
  for (wchar_t& c : windows) {
    if (c == L'/') c = L'\\';
  }
  return windows;
}

class RunningProgram {
  struct Search {
    DWORD id;
    HWND found = nullptr;
  };
  static BOOL CALLBACK LookAtWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (owner != search->id || std::wstring(name) != L"PictavoMainWindow") return TRUE;
    search->found = window;
    return FALSE;
  }

 public:
  explicit RunningProgram(const std::wstring& exe) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    std::wstring line = L"\"" + exe + L"\"";
    const std::wstring folder = exe.substr(0, exe.find_last_of(L'\\'));
    PROCESS_INFORMATION info{};
    if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                       &info)) {
      process_ = KernelHandle(info.hProcess);
      CloseHandle(info.hThread);
      id_ = info.dwProcessId;
    }
  }
  ~RunningProgram() {
    if (Running()) {
      if (const HWND window = Window()) PostMessageW(window, WM_COMMAND, MAKEWPARAM(kExitCommand, 0), 0);
      if (WaitForSingleObject(process_.get(), 30000) != WAIT_OBJECT_0) TerminateProcess(process_.get(), 1);
    }
  }

  bool Started() const { return static_cast<bool>(process_); }
  bool Running() const { return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }
  // The exit code once it has ended within `limit`; -1 otherwise.
  long EndsWithin(std::chrono::milliseconds limit) const {
    if (!process_ || WaitForSingleObject(process_.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return static_cast<long>(code);
  }
  // Its main window, shown or not; null while it has none.
  HWND Window() const {
    Search search{id_};
    EnumWindows(LookAtWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  HWND WaitForWindow() const {
    HWND window = nullptr;
    PumpUntil([&] { return (window = Window()) != nullptr || !Running(); }, std::chrono::seconds(90));
    return window;
  }
  // "退出" from its menu; its exit code.
  long Exit() const {
    if (const HWND window = Window()) PostMessageW(window, WM_COMMAND, MAKEWPARAM(kExitCommand, 0), 0);
    return EndsWithin(std::chrono::seconds(60));
  }

 private:
  KernelHandle process_;
  DWORD id_ = 0;
};

// One folder, however it is spelt, gives one mark; another folder another.
TEST(SingleInstanceTest, TheMarkIsTheFolderWhateverItsSpelling) {
  TempFolder folder;
  TempFolder other;
  std::wstring upper = folder.Path();
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  std::wstring slashes = folder.Path() + L"\\";
  for (wchar_t& c : slashes) {
    if (c == L'\\') c = L'/';
  }
  const std::wstring mark = ProgramFolderMutexName(folder.Path());
  for (const std::wstring& spelling : {upper, slashes, folder.Path() + L"\\.\\", folder.Path() + L"\\x\\.."}) {
    EXPECT_EQ(ProgramFolderMutexName(spelling), mark) << WideToUtf8(spelling);
  }
  EXPECT_NE(ProgramFolderMutexName(other.Path()), mark);
  EXPECT_EQ(mark.rfind(L"Local\\Pictavo-", 0), 0u);
  EXPECT_EQ(mark.find(L'\\', 6), std::wstring::npos);  // no further separator: a valid object name
}

// A second start from the same folder shows the first program's window, hidden in the
// tray, and ends; a copy in another folder runs beside it; once the first has ended, the
// folder starts a program again.
TEST(SingleInstanceTest, ASecondStartFromTheFolderShowsTheFirstAndAnotherFolderRunsItsOwn) {
  const std::wstring built = BuiltProgram();
  ASSERT_FALSE(built.empty()) << "PICTAVO_PROGRAM is not set";
  TempFolder first;
  TempFolder second;
  const std::wstring firstExe = first.Path() + L"\\pictavo.exe";
  const std::wstring secondExe = second.Path() + L"\\pictavo.exe";
  ASSERT_TRUE(CopyFileW(built.c_str(), firstExe.c_str(), FALSE)) << GetLastError();
  ASSERT_TRUE(CopyFileW(built.c_str(), secondExe.c_str(), FALSE)) << GetLastError();

  RunningProgram running(firstExe);
  ASSERT_TRUE(running.Started());
  const HWND window = running.WaitForWindow();
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);  // the close button: into the tray
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(window); }));

  RunningProgram again(firstExe);
  ASSERT_TRUE(again.Started());
  EXPECT_EQ(again.EndsWithin(std::chrono::seconds(60)), 0);
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(window) != FALSE; }));
  EXPECT_TRUE(running.Running());

  RunningProgram beside(secondExe);
  ASSERT_TRUE(beside.Started());
  EXPECT_NE(beside.WaitForWindow(), nullptr);
  EXPECT_TRUE(beside.Running());
  EXPECT_TRUE(running.Running());
  EXPECT_EQ(beside.Exit(), 0);

  EXPECT_EQ(running.Exit(), 0);
  RunningProgram afterwards(firstExe);
  ASSERT_TRUE(afterwards.Started());
  EXPECT_NE(afterwards.WaitForWindow(), nullptr);
  EXPECT_EQ(afterwards.Exit(), 0);
}

}  // namespace
}  // namespace pictavo::testing
