// The notification-area icon's one notice: the shell takes it, a click on it runs its
// owner's action once, and news of the notice is kept apart from the mouse messages
// the owner handles itself.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/main/tray_icon.h"

namespace pictavo {
namespace {

constexpr UINT kTrayMessage = WM_APP + 0x30;

BOOL CALLBACK CountShellNotice(HWND window, LPARAM found) {
  wchar_t name[64] = {};
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() && IsWindowVisible(window) && GetClassNameW(window, name, 64) &&
      std::wstring(name) == L"tooltips_class32") {
    ++*reinterpret_cast<int*>(found);
  }
  return TRUE;
}

// The shell's notice windows showing: tooltips of another process, as Wine's tray (and
// Windows before 10) shows a balloon. The program itself makes no tooltips.
int ShellNoticesShowing() {
  int count = 0;
  EnumWindows(CountShellNotice, reinterpret_cast<LPARAM>(&count));
  return count;
}

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = CreateWindowExW(0, L"STATIC", L"tray icon test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override { DestroyWindow(owner_); }

  HWND owner_ = nullptr;
};

TEST_F(TrayIconTest, ANoticesClickRunsItsActionOnceAndANewerNoticeTakesItsPlace) {
  TrayIcon tray(owner_, kTrayMessage, LoadIconW(nullptr, IDI_APPLICATION), L"Ondrel");
  ASSERT_TRUE(tray.Added());
  int first = 0;
  int second = 0;
  // Longer than the shell's fields, cut inside a surrogate pair.
  const std::wstring title = std::wstring(62, L'题') + L"\U0001F600";
  const std::wstring text = L"提示：下载已完成！共20套，已下载200张" + std::wstring(300, L'字');
  EXPECT_EQ(ShellNoticesShowing(), 0);
  ASSERT_TRUE(tray.ShowBalloon(title, text, [&] { ++first; }));
  // Wine shows the notice but sends no news of it (no show, hide or click): the news is
  // handed in below as the shell would send it.
  EXPECT_TRUE(WaitFor([] { return ShellNoticesShowing() > 0; }));

  EXPECT_TRUE(tray.OnBalloonEvent(NIN_BALLOONSHOW));
  EXPECT_FALSE(tray.OnBalloonEvent(WM_LBUTTONDBLCLK));  // the owner's own
  EXPECT_FALSE(tray.OnBalloonEvent(WM_RBUTTONUP));
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(tray.OnBalloonEvent(NIN_BALLOONUSERCLICK));
  EXPECT_TRUE(tray.OnBalloonEvent(NIN_BALLOONUSERCLICK));
  EXPECT_EQ(first, 1);

  // The replaced notice's hiding comes after the newer one is up: the newer keeps its action.
  ASSERT_TRUE(tray.ShowBalloon(L"Pictavo", L"第一个", [&] { ++first; }));
  ASSERT_TRUE(tray.ShowBalloon(L"Pictavo", L"第二个", [&] {
    ++second;
    tray.ShowBalloon(L"Pictavo", L"第三个", [&] { second += 10; });  // an action may show the next notice
  }));
  EXPECT_TRUE(tray.OnBalloonEvent(NIN_BALLOONHIDE));
  EXPECT_TRUE(tray.OnBalloonEvent(NIN_BALLOONTIMEOUT));
  EXPECT_TRUE(tray.OnBalloonEvent(NIN_BALLOONUSERCLICK));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(tray.OnBalloonEvent(NIN_BALLOONUSERCLICK));
  EXPECT_EQ(second, 11);

  // An empty text is no notice (the shell would take it for "hide the notice").
  EXPECT_FALSE(tray.ShowBalloon(L"Pictavo", L"", [&] { ++first; }));
  EXPECT_TRUE(tray.OnBalloonEvent(NIN_BALLOONUSERCLICK));
  EXPECT_EQ(first, 1);
}

}  // namespace
}  // namespace pictavo
