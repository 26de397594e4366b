// Runs for a whole test run under Wine, started with its output going nowhere. The Wine
// server and the desktop process are started by the first program that needs them and
// inherit that program's error output; started by a test program, they would hold it open,
// and with it that test's end for CTest, until the last test of the run is done.
// Usage: wine_session_keeper READY_FILE (made once the desktop is up); ends when killed.

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "base/kernel_handle.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return 2;
  const std::wstring readyFile = count == 2 ? arguments[1] : L"";
  LocalFree(arguments);
  if (readyFile.empty()) return 2;
  // Wine starts the desktop process on the first call and waits until it is up.
  if (!GetDesktopWindow()) return 1;
  {
    const pictavo::KernelHandle ready(
        CreateFileW(readyFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!ready) return 1;
  }
  // Holding the desktop keeps its process, and the server, up between tests.
  for (;;) Sleep(INFINITE);
}
