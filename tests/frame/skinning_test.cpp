#include <gtest/gtest.h>

#include "frame/comet_frame.h"
#include "frame/resources/drawing_resources.h"
#include "base/gdi_handles.h"
#include "frame/resources/window_helpers.h"
#include "frame/skinning/button_proc.h"
#include "frame/skinning/container_proc.h"
#include "frame/skinning/nine_grid.h"
#include "frame/skinning/skin_properties.h"
#include "frame/skinning/skin_window_tree.h"
#include "frame/skinning/skinned_button_painting.h"
#include "frame/skinning/subclassing.h"
#include "tests/frame/frame_test_support.h"

namespace pictavo {
namespace {

using test::CountRecorded;
using test::MakeChild;
using test::Near;
using test::PixelOf;
using test::Rgb;

LONG_PTR Procedure(HWND window) { return GetWindowLongPtrW(window, GWLP_WNDPROC); }
LONG_PTR Style(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

// A DC with a bitmap of its own, filled with one colour, for painting into.
class Canvas {
 public:
  // The bitmap is made from the screen DC and not from the new memory DC, because a fresh memory
  // DC holds a 1x1 monochrome bitmap and a bitmap compatible with it would have no colours.
  Canvas(int width, int height, COLORREF fill) {
    HDC screen = GetDC(nullptr);
    dc_.Reset(CreateCompatibleDC(screen));
    bitmap_.Reset(CreateCompatibleBitmap(screen, width, height));
    ReleaseDC(nullptr, screen);
    previous_ = SelectObject(dc_.get(), bitmap_.get());
    BrushHandle brush(CreateSolidBrush(fill));
    const RECT all{0, 0, width, height};
    FillRect(dc_.get(), &all, brush.get());
  }
  // Puts the first bitmap back before the members are destroyed, since GDI does not delete a
  // bitmap that is still selected into a DC.
  ~Canvas() { SelectObject(dc_.get(), previous_); }
  HDC get() const { return dc_.get(); }

 private:
  BitmapHandle bitmap_;
  MemoryDc dc_;
  HGDIOBJ previous_ = nullptr;
};

class SkinningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureFrameResources();
    test::Recorded().clear();
  }
  // The button faces lie side by side in this DC, 40 pixels wide and 23 high, so a face is picked
  // by its left edge.
  HDC strip() const { return TheSharedGdi().stripDC.get(); }
};

TEST_F(SkinningTest, PushButtonsBecomeOwnerDrawnAndEverythingElseAContainer) {
  test::TestWindow page(400, 300, WS_POPUP);
  HWND push = MakeChild(page.get(), L"Button", L"push", BS_PUSHBUTTON, 0, 0, 80, 24);
  HWND defPush = MakeChild(page.get(), L"Button", L"default", BS_DEFPUSHBUTTON, 0, 30, 80, 24);
  HWND pushLikeCheck = MakeChild(page.get(), L"Button", L"check", BS_AUTOCHECKBOX | BS_PUSHLIKE, 0, 60, 80, 24);
  HWND pushLikeRadio = MakeChild(page.get(), L"Button", L"radio", BS_AUTORADIOBUTTON | BS_PUSHLIKE, 0, 90, 80, 24);
  HWND check = MakeChild(page.get(), L"Button", L"plain", BS_AUTOCHECKBOX, 100, 0, 80, 24);
  HWND radio = MakeChild(page.get(), L"Button", L"plain", BS_RADIOBUTTON, 100, 30, 80, 24);
  HWND group = MakeChild(page.get(), L"Button", L"group", BS_GROUPBOX, 100, 60, 80, 60);
  HWND ownerDrawn = MakeChild(page.get(), L"Button", L"owner", BS_OWNERDRAW, 200, 0, 80, 24);
  HWND label = MakeChild(page.get(), L"Static", L"label", 0, 200, 30, 80, 24);
  HWND nested = MakeChild(page.get(), L"Static", L"", 0, 200, 60, 150, 100);
  HWND nestedPush = MakeChild(nested, L"Button", L"inner", BS_PUSHBUTTON, 5, 5, 80, 24);
  SendMessageW(pushLikeCheck, BM_SETCHECK, BST_CHECKED, 0);

  struct Case {
    const char* name;
    HWND window;
    bool skinned;
    LONG_PTR style;
    LONG_PTR procedure;
  };
  std::vector<Case> cases;
  for (auto [name, window, skinned] : {std::tuple{"push", push, true},
                                       {"default push", defPush, true},
                                       {"push-like check box", pushLikeCheck, true},
                                       {"push-like radio", pushLikeRadio, true},
                                       {"check box", check, false},
                                       {"radio", radio, false},
                                       {"group box", group, false},
                                       {"owner-drawn", ownerDrawn, false},
                                       {"label", label, false},
                                       {"nested container", nested, false},
                                       {"nested push", nestedPush, true}}) {
    cases.push_back({name, window, skinned, Style(window), Procedure(window)});
  }

  SkinWindowTree(page.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadProperty(c.window, kOldProcProperty), c.procedure);
    if (c.skinned) {
      EXPECT_EQ(Style(c.window), (c.style & ~LONG_PTR{0x0F}) | BS_OWNERDRAW);
      EXPECT_EQ(Procedure(c.window), reinterpret_cast<LONG_PTR>(&ButtonProc));
      EXPECT_EQ(ReadProperty(c.window, skin_prop::kWindowType), skin_prop::kSkinnedPushButton);
    } else {
      EXPECT_EQ(Style(c.window), c.style);
      EXPECT_EQ(Procedure(c.window), reinterpret_cast<LONG_PTR>(&ContainerProc));
      EXPECT_EQ(ReadProperty(c.window, skin_prop::kWindowType), 0);
    }
  }
  EXPECT_EQ(Procedure(page.get()), reinterpret_cast<LONG_PTR>(&ContainerProc));
  EXPECT_EQ(ReadProperty(pushLikeCheck, skin_prop::kCheck), 1);
  EXPECT_EQ(ReadProperty(push, skin_prop::kCheck), 0);

  // A second walk changes nothing.
  std::vector<std::tuple<LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR>> before;
  for (const Case& c : cases) {
    before.emplace_back(Style(c.window), Procedure(c.window), ReadProperty(c.window, kOldProcProperty),
                        ReadProperty(c.window, skin_prop::kWindowType));
  }
  SkinWindowTree(page.get());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(before[i], std::make_tuple(Style(cases[i].window), Procedure(cases[i].window),
                                         ReadProperty(cases[i].window, kOldProcProperty),
                                         ReadProperty(cases[i].window, skin_prop::kWindowType)))
        << cases[i].name;
  }
}

TEST_F(SkinningTest, ButtonTracksItsFaceAndFlipsItsCheckOnRelease) {
  // Shown, so that invalidation leaves an update region to look at.
  test::TestWindow page(300, 200, WS_POPUP | WS_VISIBLE);
  // A push-like check box is used because it has both a face that follows the mouse and a check
  // that flips, so one control covers both.
  HWND button = MakeChild(page.get(), L"Button", L"toggle", BS_AUTOCHECKBOX | BS_PUSHLIKE, 10, 10, 80, 24);
  SkinWindowTree(page.get());
  auto state = [&] { return ReadProperty(button, skin_prop::kDrawState); };

  // The messages follow the order of a real visit: the move starts tracking, the hover makes the
  // face hot, and press and release go to pressed and back to hot.
  SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(ReadProperty(button, skin_prop::kTrackMouseEvent), 1);
  SendMessageW(button, WM_MOUSEHOVER, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(state(), skin_prop::kHot);
  SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(state(), skin_prop::kPressed);
  SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(state(), skin_prop::kHot);
  // The first release turns the check from 0 to 1, and the second press and release turn it back
  // to 0.
  EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), 1);
  SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), 0);
  // The click still reaches the parent through the button's own procedure.
  test::PumpMessages();
  // The children have control id 0 and BN_CLICKED is 0 too, so the wParam to look for is 0. Two
  // clicks were made, hence two commands.
  EXPECT_EQ(CountRecorded(page.get(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED)), 2);

  SendMessageW(button, BM_SETCHECK, 1, 0);
  EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), 1);
  SendMessageW(button, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(state(), skin_prop::kNormal);
  EXPECT_EQ(ReadProperty(button, skin_prop::kTrackMouseEvent), 0);

  // Only a real change invalidates the button.
  UpdateWindow(page.get());
  // Empties the button's update region, so that whatever GetUpdateRect finds afterwards comes from
  // SetDrawState. The state is already kNormal after the mouse left, which makes the first call a
  // change to the same value.
  ValidateRect(button, nullptr);
  SetDrawState(button, skin_prop::kNormal);
  EXPECT_FALSE(GetUpdateRect(button, nullptr, FALSE));
  SetDrawState(button, skin_prop::kHot);
  EXPECT_TRUE(GetUpdateRect(button, nullptr, FALSE));
}

TEST_F(SkinningTest, EveryPressOfADoubleClickIsAClickWithItsPressedFace) {
  // Real input through the system queue, as a quick double-click of a hand gives it.
  test::LiveWindow page(300, 200);
  const HWND button = MakeChild(page.get(), L"Button", L"next", BS_PUSHBUTTON, 10, 10, 100, 24);
  SetWindowLongPtrW(page.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(test::RecordingProc()));
  SkinWindowTree(page.get());
  test::PumpMessages();
  test::Recorded().clear();
  POINT centre{50, 12};
  ClientToScreen(button, &centre);
  test::InjectMouse(centre, {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN});
  // The second press shows the pressed face while it is held.
  EXPECT_TRUE(test::PumpUntil([&] {
    return CountRecorded(page.get(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED)) == 1 &&
           ReadProperty(button, skin_prop::kDrawState) == skin_prop::kPressed;
  })) << "clicks "
      << CountRecorded(page.get(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED)) << ", face "
      << ReadProperty(button, skin_prop::kDrawState) << ", capture " << (GetCapture() == button);
  test::InjectMouse(centre, {MOUSEEVENTF_LEFTUP});
  EXPECT_TRUE(test::PumpUntil([&] { return CountRecorded(page.get(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED)) == 2; }));
  EXPECT_EQ(CountRecorded(page.get(), WM_COMMAND, MAKEWPARAM(0, BN_DBLCLK)), 0);
  EXPECT_NE(ReadProperty(button, skin_prop::kDrawState), skin_prop::kPressed);
}

TEST_F(SkinningTest, NineGridKeepsCornersAndFillsExactlyTheDestination) {
  Canvas canvas(140, 90, RGB(1, 2, 3));
  const RECT destination{10, 10, 110, 70};
  // The source face spans x 40 to 80 and y 0 to 23, and its inner part leaves a border of 5 pixels
  // on the four sides. The destination is 100x60, so its corners must be unscaled 5x5 copies while
  // the rest is stretched.
  DrawNineGrid(canvas.get(), destination, RECT{40, 0, 80, 23}, RECT{45, 5, 75, 18});
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      ASSERT_EQ(GetPixel(canvas.get(), 10 + x, 10 + y), GetPixel(strip(), 40 + x, y));
      // Right and bottom edges are exclusive: the right corners start at 110 - 5 = 105 and are
      // read from 80 - 5 = 75, the bottom ones start at 70 - 5 = 65 and are read from 23 - 5 = 18.
      ASSERT_EQ(GetPixel(canvas.get(), 105 + x, 10 + y), GetPixel(strip(), 75 + x, y));
      ASSERT_EQ(GetPixel(canvas.get(), 10 + x, 65 + y), GetPixel(strip(), 40 + x, 18 + y));
      ASSERT_EQ(GetPixel(canvas.get(), 105 + x, 65 + y), GetPixel(strip(), 75 + x, 18 + y));
    }
  }
  // Rows 9 and 70 are the first ones outside the destination and must keep the fill colour, as
  // must columns 9 and 110 below. This catches a stretch that is one pixel too large.
  for (int x = 0; x < 140; ++x) {
    EXPECT_EQ(GetPixel(canvas.get(), x, 9), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(canvas.get(), x, 70), RGB(1, 2, 3));
  }
  for (int y = 0; y < 90; ++y) {
    EXPECT_EQ(GetPixel(canvas.get(), 9, y), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(canvas.get(), 110, y), RGB(1, 2, 3));
  }
  // The centre is the stretched inner part of the hot face.
  EXPECT_TRUE(Near(PixelOf(canvas.get(), 60, 40), PixelOf(strip(), 60, 11), 16));
}

TEST_F(SkinningTest, ButtonFaceFollowsItsStateAndTheDisabledFaceWins) {
  test::TestWindow page(300, 200, WS_POPUP);
  // The caption is empty so that no text covers the pixels compared below.
  HWND button = MakeChild(page.get(), L"Button", L"", BS_PUSHBUTTON, 10, 10, 90, 30);
  SkinWindowTree(page.get());
  struct Case {
    bool enabled;
    int state;
    // Left edge of the expected face in the strip. States 0, 1 and 2 pick 0, 40 and 80, while a
    // disabled button takes 120 whatever its state.
    int faceX;
  } cases[] = {{true, 0, 0}, {true, 1, 40}, {true, 2, 80}, {false, 0, 120}, {false, 1, 120}, {false, 2, 120}};
  for (const Case& c : cases) {
    // Gives the cases distinct numbers in a failure message: the hot one is 40 * 10 + 1 = 401, the
    // disabled ones are 1200 to 1202.
    SCOPED_TRACE(c.faceX * 10 + c.state);
    EnableWindow(button, c.enabled);
    WriteProperty(button, skin_prop::kDrawState, c.state);
    Canvas canvas(90, 30, RGB(1, 2, 3));
    PaintSkinnedButton(button, canvas.get());
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        ASSERT_EQ(GetPixel(canvas.get(), x, y), GetPixel(strip(), c.faceX + x, y));
        // The bottom right corner starts at 90 - 5 = 85 and 30 - 5 = 25, and comes from 35 pixels
        // into the face and row 18.
        ASSERT_EQ(GetPixel(canvas.get(), 85 + x, 25 + y), GetPixel(strip(), c.faceX + 35 + x, 18 + y));
      }
    }
    // The middle is stretched, so its colour is compared with a tolerance, unlike the corners.
    EXPECT_TRUE(Near(PixelOf(canvas.get(), 45, 15), PixelOf(strip(), c.faceX + 20, 11), 16));
  }
}

TEST_F(SkinningTest, ButtonTextIsCentredAndEllipsized) {
  test::TestWindow page(300, 200, WS_POPUP);
  HWND shortText = MakeChild(page.get(), L"Button", L"OK", BS_PUSHBUTTON, 10, 10, 120, 30);
  HWND longText = MakeChild(page.get(), L"Button", L"A very long button caption indeed", BS_PUSHBUTTON, 10, 50, 60, 30);
  SkinWindowTree(page.get());
  // Finds the columns touched by the caption by painting the button with and without it and
  // comparing the two. It leaves the button without a caption, so a button whose text is needed
  // later must not be passed in.
  auto inkColumns = [&](HWND button, int width) {
    Canvas withText(width, 30, RGB(1, 2, 3));
    PaintSkinnedButton(button, withText.get());
    SetWindowTextW(button, L"");
    Canvas bare(width, 30, RGB(1, 2, 3));
    PaintSkinnedButton(button, bare.get());
    std::vector<int> columns;
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < 30; ++y) {
        if (GetPixel(withText.get(), x, y) != GetPixel(bare.get(), x, y)) {
          columns.push_back(x);
          break;
        }
      }
    }
    return columns;
  };
  const std::vector<int> shortInk = inkColumns(shortText, 120);
  ASSERT_FALSE(shortInk.empty());
  // The midpoint between the first and last text column should be near 120 / 2 = 60. The 3 pixels
  // of slack allow for the uneven side space of the letters.
  EXPECT_NEAR((shortInk.front() + shortInk.back()) / 2.0, 60.0, 3.0);

  // A caption too long for its button is shown cut with "...", centred: it paints exactly
  // as a button that carries the cut caption itself.
  const wchar_t* caption = L"A very long button caption indeed";
  // WM_GETFONT gives null for a control that was never given a font, so the shared fallback font
  // is measured with instead. A different font would cut the caption at another letter.
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(longText, WM_GETFONT, 0, 0));
  Canvas measure(60, 30, RGB(1, 2, 3));
  SelectObject(measure.get(), font ? font : TheSharedGdi().fallbackFont);
  std::wstring cut(caption);
  // DT_MODIFYSTRING writes the shortened text back and may go a few characters past the old end,
  // so the buffer gets spare room. The added nulls also end the string for the length of -1, and
  // the later resize trims it to what was written.
  cut.resize(cut.size() + 8);
  RECT room{0, 0, 60, 30};
  DrawTextW(measure.get(), cut.data(), -1, &room, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  cut.resize(wcslen(cut.c_str()));
  // Makes sure the caption really was cut; if it fitted, the comparison below would prove nothing
  // about the ellipsis.
  ASSERT_NE(cut, caption);
  ASSERT_NE(cut.find(L"..."), std::wstring::npos);
  HWND cutText = MakeChild(page.get(), L"Button", cut.c_str(), BS_PUSHBUTTON, 10, 90, 60, 30);
  // The new button needs its own walk; the buttons skinned earlier are left as they are by it.
  SkinWindowTree(page.get());
  Canvas fromLong(60, 30, RGB(1, 2, 3)), fromCut(60, 30, RGB(1, 2, 3));
  PaintSkinnedButton(longText, fromLong.get());
  PaintSkinnedButton(cutText, fromCut.get());
  int differing = 0;
  for (int x = 0; x < 60; ++x) {
    for (int y = 0; y < 30; ++y) differing += GetPixel(fromLong.get(), x, y) != GetPixel(fromCut.get(), x, y);
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(SkinningTest, ContainersEraseWithTheFaceColourAndPassForeignDrawItems) {
  test::TestWindow page(200, 100, WS_POPUP);
  HWND skinned = MakeChild(page.get(), L"Button", L"go", BS_PUSHBUTTON, 0, 0, 60, 24);
  HWND ownerDrawn = MakeChild(page.get(), L"Button", L"own", BS_OWNERDRAW, 0, 30, 60, 24);
  SkinWindowTree(page.get());
  test::Recorded().clear();

  for (COLORREF face : {RGB(255, 255, 255), RGB(10, 200, 30)}) {
    // Two colours are tried in turn, so a container that kept the first one would fail on the
    // second.
    TheCometFrame().SetFaceColor(face);
    Canvas canvas(200, 100, RGB(1, 2, 3));
    EXPECT_EQ(SendMessageW(page.get(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.get()), 0), 1);
    EXPECT_EQ(GetPixel(canvas.get(), 0, 0), face);
    EXPECT_EQ(GetPixel(canvas.get(), 199, 99), face);
  }
  // The frame object is shared with other tests, so the system colour is restored.
  TheCometFrame().SetFaceColor(kSystemFaceColor);

  Canvas canvas(60, 24, RGB(1, 2, 3));
  struct Case {
    UINT type;
    HWND item;
    // Whether the container paints the item itself. It must be a button and one that the walk
    // converted: the page's own owner-drawn button fails the second condition, and the list box
    // type fails the first even with a skinned window.
    bool handled;
  } cases[] = {{ODT_BUTTON, skinned, true}, {ODT_BUTTON, ownerDrawn, false}, {ODT_LISTBOX, skinned, false}};
  for (const Case& c : cases) {
    DRAWITEMSTRUCT item{};
    item.CtlType = c.type;
    item.hwndItem = c.item;
    item.hDC = canvas.get();
    test::Recorded().clear();
    const LRESULT result = SendMessageW(page.get(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
    // The page records what the container passes on, so a handled item leaves no trace and a
    // foreign one appears exactly once.
    EXPECT_EQ(CountRecorded(page.get(), WM_DRAWITEM, 0), c.handled ? 0 : 1);
    // For a foreign item the result comes from the page's own procedure, so it is not checked.
    if (c.handled) {
      EXPECT_EQ(result, 1);
    }
  }
}

}  // namespace
}  // namespace pictavo
