// Shows a skinned test window: eight tabs, a background picture, a status text and a page
// with skinned buttons. Usage: frame_demo [seconds before it closes itself]
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/comet_frame.h"
#include "frame/resources/drawing_resources.h"
#include "base/gbk_wide.h"

namespace {

using namespace pictavo;

// A file that cannot be opened gives an empty vector and no error, because the iterator of a
// failed stream already equals the end. Binary mode keeps the bytes of icon and picture from being
// translated.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      // Timeout and closing by hand end the same way: destroying the window brings WM_DESTROY,
      // which posts the quit message that ends the loop in main.
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

HWND MakeWindow(const wchar_t* className, const wchar_t* text, DWORD style, int x, int y, int width, int height,
                HWND parent) {
  HWND window = CreateWindowExW(0, className, text, style, x, y, width, height, parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  // Without a font of their own the standard controls would draw in the old system font.
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  return window;
}

HWND MakePage(const wchar_t* heading, bool withButtons) {
  // The page starts as a hidden popup without a parent; AddPage gets its handle later.
  // WS_CLIPCHILDREN keeps its own painting off the controls.
  HWND page = MakeWindow(L"PictavoDemoPage", L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 400, 300, nullptr);
  MakeWindow(L"Static", heading, WS_CHILD | WS_VISIBLE, 16, 12, 300, 20, page);
  if (!withButtons) return page;
  const DWORD child = WS_CHILD | WS_VISIBLE;
  MakeWindow(L"Button", L"获取", child | BS_PUSHBUTTON, 16, 44, 80, 26, page);
  MakeWindow(L"Button", L"上一页", child | BS_DEFPUSHBUTTON, 104, 44, 80, 26, page);
  MakeWindow(L"Button", L"下一页", child | BS_PUSHBUTTON, 192, 44, 80, 26, page);
  HWND disabled = MakeWindow(L"Button", L"开始下载", child | BS_PUSHBUTTON, 280, 44, 100, 26, page);
  EnableWindow(disabled, FALSE);
  MakeWindow(L"Button", L"按钮式复选框", child | BS_AUTOCHECKBOX | BS_PUSHLIKE, 16, 84, 120, 30, page);
  // Thirteen wide characters share 110 pixels, about 8 each, so this caption is wider than its
  // button.
  MakeWindow(L"Button", L"一个很长很长很长的按钮文字", child | BS_PUSHBUTTON, 144, 84, 110, 30, page);
  MakeWindow(L"Button", L"普通复选框", child | BS_AUTOCHECKBOX, 16, 130, 120, 20, page);
  MakeWindow(L"Button", L"分组框", child | BS_GROUPBOX, 150, 124, 230, 80, page);
  MakeWindow(L"Button", L"单选按钮", child | BS_AUTORADIOBUTTON, 162, 148, 120, 20, page);
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  InitDrawingResources();
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW mainClass{};
  mainClass.cbSize = sizeof(WNDCLASSEXW);
  // Without CS_DBLCLKS Windows sends this window no WM_LBUTTONDBLCLK, so a double-click could not
  // maximize it.
  mainClass.style = CS_DBLCLKS;
  mainClass.lpfnWndProc = MainProc;
  mainClass.hInstance = module;
  mainClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  mainClass.lpszClassName = L"PictavoDemoMain";
  RegisterClassExW(&mainClass);
  WNDCLASSEXW pageClass{};
  pageClass.cbSize = sizeof(WNDCLASSEXW);
  pageClass.lpfnWndProc = DefWindowProcW;
  pageClass.hInstance = module;
  pageClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  pageClass.lpszClassName = L"PictavoDemoPage";
  RegisterClassExW(&pageClass);

  HWND main = MakeWindow(L"PictavoDemoMain", L"头像下载器 - 皮肤框架演示", WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME, 100,
                         80, 529, 473, nullptr);
  CometFrame& frame = TheCometFrame();
  FrameOptions options;
  options.minimizeBox = true;
  options.maximizeBox = true;
  options.helpButton = true;
  frame.Attach(main, options);

  // Without the variable the assets are looked up under the current directory.
  const char* root = std::getenv("PICTAVO_SOURCE_DIR");
  const std::string assets = std::string(root ? root : ".") + "/assets/";
  const std::vector<uint8_t> icon = ReadFile(assets + "page.ico");
  const std::vector<uint8_t> picture = ReadFile(assets + "summer.jpg");
  const wchar_t* titles[] = {L"全部头像", L"女生头像", L"男生头像", L"情侣头像",
                             L"欧美头像", L"文字头像", L"卡通头像", L"关于"};
  // The first seven pages (i 0 to 6) get buttons, the last one just its heading. The bound must
  // match the number of titles.
  for (int i = 0; i < 8; ++i) {
    const std::wstring heading = std::wstring(L"这是“") + titles[i] + L"”页";
    frame.AddPage(main, WideToGbk(titles[i]), ViewOf(icon.data(), icon.size()), MakePage(heading.c_str(), i < 7));
  }
  frame.SetSkinImage(ViewOf(picture.data(), picture.size()));
  // Pages are found by title, so the text must be converted to GBK just as it was for AddPage.
  frame.SelectPage(main, WideToGbk(titles[0]));
  frame.SetFaceColor(RGB(255, 255, 255));
  frame.SetStatusText(main, WideToGbk(L"公告：欢迎使用头像下载器！"));
  ShowWindow(main, SW_SHOW);
  UpdateWindow(main);
  // The argument is in seconds: "5" gives 5000 ms. Text that is no number gives 0, which SetTimer
  // raises to its minimum, so the window closes almost at once.
  if (argc > 1) SetTimer(main, 1, static_cast<UINT>(std::atoi(argv[1]) * 1000), nullptr);

  MSG msg;
  // GetMessageW returns 0 for the quit message and -1 on an error; comparing with > 0 ends the
  // loop on both.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
