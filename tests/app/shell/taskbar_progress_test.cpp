// Progress on the taskbar button: nothing is asked of the shell before it says the
// button exists, then the last ask is shown at once, in the state asked; a system
// without a taskbar list is never asked anything.

#include <windows.h>

#include <shobjidl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/taskbar_progress.h"

namespace pictavo {
namespace {

// A taskbar list that writes down what it was asked, for one window.
class RecordingTaskbarList : public ITaskbarList3 {
 public:
  std::vector<std::string> calls;
  ULONG references = 1;  // the test's own

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG done, ULONGLONG total) override {
    calls.push_back(Window(window) + "value " + std::to_string(done) + "/" + std::to_string(total));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, TBPFLAG flags) override {
    const char* name = flags == TBPF_NOPROGRESS ? "none"
                       : flags == TBPF_NORMAL   ? "normal"
                       : flags == TBPF_PAUSED   ? "paused"
                       : flags == TBPF_ERROR    ? "error"
                                                : "other";
    calls.push_back(Window(window) + "state " + name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return E_NOTIMPL; }

  HWND expectedWindow = nullptr;

 private:
  // Only calls about the window the progress was made for are plain.
  std::string Window(HWND window) const { return window == expectedWindow ? "" : "other window: "; }
};

class TaskbarProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExW(0, L"STATIC", L"taskbar progress test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    for (RecordingTaskbarList& list : lists_) list.expectedWindow = window_;
  }
  void TearDown() override { DestroyWindow(window_); }

  // Hands out the lists in turn, one a call, as the system would make a new one.
  TaskbarListMaker Maker() {
    return [this]() -> ComObject<ITaskbarList3> {
      if (made_ == 2) return {};
      RecordingTaskbarList& list = lists_[made_++];
      list.AddRef();
      return ComObject<ITaskbarList3>(&list);
    };
  }
  static UINT ButtonCreated() { return RegisterWindowMessageW(L"TaskbarButtonCreated"); }
  using Calls = std::vector<std::string>;

  HWND window_ = nullptr;
  RecordingTaskbarList lists_[2];
  int made_ = 0;
};

TEST_F(TaskbarProgressTest, NothingIsAskedBeforeTheButtonExistsThenTheLastAskIsShown) {
  {
    TaskbarProgress progress(window_, Maker());
    progress.SetState(TaskbarState::kNormal);
    progress.SetProgress(3, 10);
    progress.SetProgress(4, 10);
    EXPECT_EQ(made_, 0);
    EXPECT_FALSE(progress.OnWindowMessage(WM_USER));
    EXPECT_FALSE(progress.Showing());

    EXPECT_TRUE(progress.OnWindowMessage(ButtonCreated()));
    EXPECT_TRUE(progress.Showing());
    EXPECT_EQ(lists_[0].calls, (Calls{"state normal", "value 4/10"}));
    lists_[0].calls.clear();
    progress.SetProgress(4, 10);  // no change, no call
    progress.SetProgress(5, 10);
    progress.SetState(TaskbarState::kPaused);
    progress.SetProgress(6, 10);
    EXPECT_EQ(lists_[0].calls, (Calls{"value 5/10", "state paused", "value 5/10", "value 6/10"}));
    lists_[0].calls.clear();

    // Explorer restarted: a new button, a new list, told everything again; the old one let go.
    EXPECT_TRUE(progress.OnWindowMessage(ButtonCreated()));
    EXPECT_EQ(lists_[0].references, 1u);
    EXPECT_TRUE(lists_[0].calls.empty());
    EXPECT_EQ(lists_[1].calls, (Calls{"state paused", "value 6/10"}));
  }
  EXPECT_EQ(lists_[1].references, 1u);
}

TEST_F(TaskbarProgressTest, EachStateAndCountAsTheButtonShowsIt) {
  TaskbarProgress progress(window_, Maker());
  ASSERT_TRUE(progress.OnWindowMessage(ButtonCreated()));
  // Each step either sets the state or the count.
  struct Step {
    const char* what;
    bool setsState;
    TaskbarState state;
    uint64_t done, total;
    Calls calls;
  };
  const Step steps[] = {
      {"none at first: a count shows nothing", false, {}, 6, 10, {}},
      {"an error shows the count too", true, TaskbarState::kError, 0, 0, {"state error", "value 6/10"}},
      {"past the total is full", false, {}, 15, 10, {"value 10/10"}},
      {"nothing to do yet", false, {}, 0, 0, {"value 0/1"}},
      {"the end: no progress", true, TaskbarState::kNone, 0, 0, {"state none"}},
      {"counts while there is none", false, {}, 1, 12, {}},
      {"on again, from the latest count", true, TaskbarState::kNormal, 0, 0, {"state normal", "value 1/12"}},
      {"the same state again", true, TaskbarState::kNormal, 0, 0, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    lists_[0].calls.clear();
    if (step.setsState) {
      progress.SetState(step.state);
    } else {
      progress.SetProgress(step.done, step.total);
    }
    EXPECT_EQ(lists_[0].calls, step.calls);
  }
}

// Windows before 7, or a shell that cannot make one: every call is nothing at all, and
// the next button asks again.
TEST_F(TaskbarProgressTest, WithoutATaskbarListEveryCallIsNothing) {
  int asked = 0;
  TaskbarProgress progress(window_, [&]() -> ComObject<ITaskbarList3> {
    ++asked;
    return {};
  });
  EXPECT_TRUE(progress.OnWindowMessage(ButtonCreated()));
  progress.SetState(TaskbarState::kError);
  progress.SetProgress(1, 2);
  EXPECT_FALSE(progress.Showing());
  EXPECT_TRUE(progress.OnWindowMessage(ButtonCreated()));
  EXPECT_EQ(asked, 2);
}

// The system's own list, made on the shell's word. Wine's answers every call with S_OK
// and shows nothing; what this shows is that COM is there for it on the window's thread,
// that it is made and told without harm, and that COM is left as it was found.
TEST_F(TaskbarProgressTest, TheSystemsListIsMadeOnTheShellsWord) {
  {
    TaskbarProgress progress(window_);
    EXPECT_FALSE(progress.Showing());
    EXPECT_TRUE(progress.OnWindowMessage(ButtonCreated()));
    EXPECT_TRUE(progress.Showing());
    progress.SetState(TaskbarState::kPaused);
    progress.SetProgress(1, 3);
    progress.SetState(TaskbarState::kNone);
  }
  const HRESULT first = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EXPECT_EQ(first, S_OK) << "COM was left on for this thread";
  if (SUCCEEDED(first)) CoUninitialize();
}

}  // namespace
}  // namespace pictavo
