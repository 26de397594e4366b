// Runs for a whole test run under Wine, started with its output going nowhere. The Wine
// server and the desktop process are started by the first program that needs them and
// inherit that program's error output; started by a test program, they would hold it open,
// and with it that test's end for CTest, until the last test of the run is done.
// Usage: wine_session_keeper READY_FILE (made once the desktop is up); ends when killed.

#include <windows.h>

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments || count != 2) return 2;
  // Wine starts the desktop process on the first call and waits until it is up.
  if (!GetDesktopWindow()) return 1;
  HANDLE ready = CreateFileW(arguments[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(arguments);
  if (ready == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(ready);
  // Holding the desktop keeps its process, and the server, up between tests.
  for (;;) Sleep(INFINITE);
}
