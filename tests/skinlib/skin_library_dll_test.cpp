// SkinSharp.dll as the program uses it: loaded by its full path, called through its
// three exported entry points, watched through real pop-up menus.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "pictavo/embedded/kSkinData.h"
#include "skinlib/skin_library_api.h"
#include "tests/skinlib/popup_menu_probe.h"

namespace pictavo {
namespace {

// The build passes the DLL's path as the host sees it; under Wine a Unix path is
// reached through drive Z:.
std::wstring DllPath() {
  std::wstring path;
  // Widens one char at a time, which is right for ASCII paths. "/build/a.dll" becomes
  // "\build\a.dll" here and "Z:\build\a.dll" below; a path that starts with a drive letter gets no
  // prefix.
  for (const char* p = SKINSHARP_DLL_PATH; *p; ++p) path.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
  if (!path.empty() && path[0] == L'\\') path.insert(0, L"Z:");
  return path;
}

using UniqueModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)>;
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, decltype(&DestroyWindow)>;

// The last three fields keep their defaults when the window is not layered, so an alpha of 0 means
// something only together with the flags above it.
struct Layering {
  bool layered = false;
  bool hasAttributes = false;
  BYTE alpha = 0;
  DWORD flags = 0;
};

Layering LayeringOf(HWND window) {
  Layering result;
  result.layered = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
  if (result.layered) {
    COLORREF key = 0;
    // The call can fail on a layered window whose attributes were never set, so its result is kept
    // apart from the style bit.
    result.hasAttributes = GetLayeredWindowAttributes(window, &key, &result.alpha, &result.flags) != FALSE;
  }
  return result;
}

// Gives each test a loaded library, its three entry points and a window to own the menus. The
// fixture is built anew for each test, and the library is released with it, so that a test does
// not depend on the skin or opacity set by the one before.
class SkinSharpDll : public ::testing::Test {
 protected:
  void SetUp() override {
    library_.reset(LoadLibraryW(DllPath().c_str()));
    ASSERT_TRUE(library_) << "cannot load " << SKINSHARP_DLL_PATH;
    attachRes_ = FindSkinEntry<SkinAttachResProc>(library_.get(), kSkinAttachResName);
    setMenuAlpha_ = FindSkinEntry<SkinSetMenuAlphaProc>(library_.get(), kSkinSetMenuAlphaName);
    detachEx_ = FindSkinEntry<SkinDetachExProc>(library_.get(), kSkinDetachExName);
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests call these
    // pointers without checking them.
    ASSERT_TRUE(attachRes_ && setMenuAlpha_ && detachEx_);
    owner_.reset(test_support::MakeProbeOwnerWindow());
    ASSERT_TRUE(owner_);
  }

  int AttachShippedSkin() {
    return attachRes_(embedded::kSkinData, static_cast<int>(embedded::kSkinDataSize), "", 0, 0, 0);
  }

  test_support::PopupMenuLook PopUpMenu() { return test_support::PopUpMenuAndLook(owner_.get()); }

  // Declared before owner_ and therefore destroyed after it: the window goes while the library is
  // still loaded.
  UniqueModule library_{nullptr, &FreeLibrary};
  UniqueWindow owner_{nullptr, &DestroyWindow};
  SkinAttachResProc attachRes_ = nullptr;
  SkinSetMenuAlphaProc setMenuAlpha_ = nullptr;
  SkinDetachExProc detachEx_ = nullptr;
};

TEST_F(SkinSharpDll, ProgramsCallsMakeItsMenusTranslucentAndLeaveItsWindowAlone) {
  // Read before the first call into the library, so that the comparison at the end covers attach,
  // opacity and detach together.
  const LONG_PTR ownerStyleBefore = GetWindowLongPtrW(owner_.get(), GWL_EXSTYLE);
  EXPECT_NE(AttachShippedSkin(), 0);
  EXPECT_NE(setMenuAlpha_(235), 0);
  // Detaching the owner must exempt that window only; the menu it pops up next is still expected
  // to be translucent.
  EXPECT_NE(detachEx_(owner_.get()), 0);

  const test_support::PopupMenuLook look = PopUpMenu();
  ASSERT_TRUE(look.seen) << "no menu window appeared";
  EXPECT_TRUE(look.layered);
  ASSERT_TRUE(look.hasAttributes);
  EXPECT_EQ(look.alpha, 235);
  // The alpha value takes effect only when this flag is set.
  EXPECT_TRUE(look.flags & LWA_ALPHA);
  EXPECT_EQ(GetWindowLongPtrW(owner_.get(), GWL_EXSTYLE), ownerStyleBefore);
}

TEST_F(SkinSharpDll, MenuAlphaFollowsTheLastValidValue) {
  ASSERT_NE(AttachShippedSkin(), 0);
  struct Case {
    int alpha;
    int result;
    bool layered;
    BYTE shownAlpha;
  };
  const Case cases[] = {
      {128, 1, true, 128}, {-1, 0, true, 128},  // refused: the previous opacity stays
      {256, 0, true, 128},                      // refused
      {0, 1, true, 0},     {255, 1, false, 0},  // opaque: menus are left as the system makes them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    EXPECT_EQ(setMenuAlpha_(c.alpha), c.result);
    const test_support::PopupMenuLook look = PopUpMenu();
    ASSERT_TRUE(look.seen);
    EXPECT_EQ(look.layered, c.layered);
    if (c.layered) {
      EXPECT_EQ(look.alpha, c.shownAlpha);
    }
  }
}

TEST_F(SkinSharpDll, SkinDataItCannotReadFailCleanlyAndSkinNothing) {
  // Differs from the right magic in the fourth byte only; the bytes not listed are zero.
  const unsigned char badMagic[64] = {'.', 'S', 'H', 'F', 1, 8};
  // Declares eight colours but has room for three: 8 + 3 * 4 = 20 bytes.
  const unsigned char truncated[20] = {'.', 'S', 'H', 'E', 1, 8};
  struct Case {
    const char* name;
    const void* data;
    int size;
  };
  const Case cases[] = {
      {"null data", nullptr, 64},
      {"zero length", embedded::kSkinData, 0},
      {"negative length", embedded::kSkinData, -1},
      {"length shorter than the colours", embedded::kSkinData, 12},
      {"wrong magic", badMagic, sizeof badMagic},
      {"truncated", truncated, sizeof truncated},
  };
  // An opacity is set first, so that a plain menu at the end can be put down to the failed
  // attaches and not to a missing opacity.
  EXPECT_NE(setMenuAlpha_(200), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(attachRes_(c.data, c.size, "", 0, 0, 0), 0);
  }
  const test_support::PopupMenuLook look = PopUpMenu();
  ASSERT_TRUE(look.seen);
  EXPECT_FALSE(look.layered);
}

TEST_F(SkinSharpDll, DetachedMenuWindowIsLeftAlone) {
  ASSERT_NE(AttachShippedSkin(), 0);
  ASSERT_NE(setMenuAlpha_(180), 0);
  // Two windows of the menu class, made directly so that one can be detached before
  // it first shows; the other shows that such a window would be skinned.
  auto makeMenuClassWindow = [] {
    return UniqueWindow(CreateWindowExW(WS_EX_TOOLWINDOW, MAKEINTATOM(32768), L"", WS_POPUP, 400, 400, 80, 40, nullptr,
                                        nullptr, nullptr, nullptr),
                        &DestroyWindow);
  };
  UniqueWindow detached = makeMenuClassWindow();
  UniqueWindow skinned = makeMenuClassWindow();
  ASSERT_TRUE(detached && skinned);
  EXPECT_NE(detachEx_(detached.get()), 0);
  ShowWindow(detached.get(), SW_SHOWNOACTIVATE);
  ShowWindow(skinned.get(), SW_SHOWNOACTIVATE);

  EXPECT_FALSE(LayeringOf(detached.get()).layered);
  const Layering skinnedLayering = LayeringOf(skinned.get());
  EXPECT_TRUE(skinnedLayering.layered);
  EXPECT_EQ(skinnedLayering.alpha, 180);
}

TEST_F(SkinSharpDll, DetachRefusesHandlesThatNameNoWindow) {
  EXPECT_EQ(detachEx_(nullptr), 0);
  // A window is made and destroyed to get a handle that is not null yet names nothing, which a
  // null check alone would not catch.
  HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(gone);
  DestroyWindow(gone);
  EXPECT_EQ(detachEx_(gone), 0);
}

TEST_F(SkinSharpDll, UnloadingTakesTheHookAlong) {
  ASSERT_NE(AttachShippedSkin(), 0);
  ASSERT_NE(setMenuAlpha_(200), 0);
  // From here the entry points fetched in SetUp point into freed code. Only setMenuAlpha_ is
  // looked up again below, so the other two must not be called.
  library_.reset();
  // Shows that no other reference kept the library loaded; otherwise the second load would return
  // the same instance with its old state.
  ASSERT_EQ(GetModuleHandleW(L"SkinSharp.dll"), nullptr);

  // A hook left behind would either jump into unmapped code or, with the library
  // loaded again at the same address, skin menus for a library that attached nothing.
  library_.reset(LoadLibraryW(DllPath().c_str()));
  ASSERT_TRUE(library_);
  setMenuAlpha_ = FindSkinEntry<SkinSetMenuAlphaProc>(library_.get(), kSkinSetMenuAlphaName);
  // Sets an opacity but attaches no skin, so a layered menu could only come from something the
  // first load left behind.
  ASSERT_NE(setMenuAlpha_(200), 0);
  const test_support::PopupMenuLook look = PopUpMenu();
  ASSERT_TRUE(look.seen);
  EXPECT_FALSE(look.layered);
}

}  // namespace
}  // namespace pictavo
