// The screen window on a real headless window, driven by injected touches.
#include <vector>

#include "framework/window.h"
#include "framework_fixture.h"
#include "screen_fixture.h"
#include "gdi/screen.h"
#include "user/input.h"
#include "user/screen.h"

namespace {

using platform::user::InjectTouch;
using platform::user::TouchKind;

// The values run on from WM_USER + 1 without a gap. Take() starts its range at the first of them,
// so an id added here has to stay within that range to reach the expectations.
enum : UINT {
  kRawDown = WM_USER + 1,
  kLeave,
  kButtonDown,
  kButtonUp,
  kRawUp,
  kWholeUp,
  kWholeDown,
};

using hutest::Post;
using hutest::Posts;

// Gives each test an open window with three buttons whose pictures are plain colours, so one pixel
// read from the composed screen tells which state was drawn. Tests act through injected touches or
// direct setters, then check the posted messages with Take() and the drawing with ScreenAt().
class WindowTest : public hutest::ScreenTest<hutest::SkinTest> {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    WriteSkinFile("Common\\close_nor.bmp", hutest::SolidBmp(100, 60, kNormal));
    WriteSkinFile("Common\\close_sel.bmp", hutest::SolidBmp(100, 60, kSelected));
    WriteSkinFile("Common\\FMT_nor.bmp", hutest::SolidBmp(100, 60, kPressed));
    WriteSkinFile("Common\\bg.bmp", hutest::SolidBmp(800, 480, RGB(30, 30, 30)));
    WriteSkinFile("Common\\BALL.bmp", hutest::SolidBmp(20, 20, RGB(250, 250, 250)));
    // The picture files are written first, so they are there when the skin loads.
    m_skin.LoadImages(1);
    ASSERT_TRUE(OpenScreen(&m_skin, [](CUL2DWindow& w) {
      w.SetBackgroundImage(292);
      w.SetDownMsg(kRawDown);
      w.SetButtonLeaveMsg(kLeave);
      w.SetButtonDownMsg(kButtonDown);
      w.SetButtonUpMsg(kButtonUp);
      w.SetUpMsg(kRawUp);
      w.SetWholeWindowUpMsg(kWholeUp);
      w.SetWholeWindowDownMsg(kWholeDown);
    }));
    m_wnd->SetButtonCount(3);
    // Buttons 0 and 1 overlap at x 150..200; button 2 stands apart.
    AddButton(0, 100, 100);
    AddButton(1, 150, 100);
    AddButton(2, 400, 300);
    Pump();
    // Drops whatever was posted while the window opened, so a test's first Take() holds only its
    // own messages.
    Take();
  }
  // The touch area is set apart from the drawn rectangle but in the same screen coordinates; here
  // the two coincide. Pictures 37 and 38 supply the blue resting and red selected looks, 42 the
  // green pressed one.
  void AddButton(UINT i, int x, int y) {
    CUL2DButton& b = m_wnd->m_buttons[i];
    b.SetRect(x, y, 100, 60);
    b.SetTouchPos(x, y);
    b.SetTouchSize(100, 60);
    b.SetImageSetCount(1);
    b.SetImageSet(0, 37, 42, 38);
  }
  void Pump() { PumpScreen(3, 10); }
  // Pumps after every injection, so the window has handled one touch before the next is injected
  // or a result is read.
  void Touch(TouchKind kind, int x, int y) {
    InjectTouch(kind, x, y);
    Pump();
  }
  // Taking also empties the list: a second call returns only what was posted since the first.
  Posts Take() { return TakePosts(WM_USER + 1, WM_USER + 20); }
  // Composes the layers afresh on each call, so it sees the latest drawing. Pixels lie row by row,
  // 800 to a row: (799, 479) is index 479 * 800 + 799 = 383999, the last of the 800 x 480 screen.
  // The mask drops the top byte, leaving 24 bits of colour.
  COLORREF ScreenAt(int x, int y) {
    auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    return platform::gdi::ColorFromPixel(screen->pixels[size_t(y) * 800 + x] & 0xFFFFFF);
  }
  // Invalidates the whole client area without erasing it, and UpdateWindow then paints at once
  // instead of waiting for the queue. The paint callback test relies on this giving exactly one
  // paint.
  void Repaint() {
    InvalidateRect(m_wnd->GetSafeHwnd(), nullptr, FALSE);
    UpdateWindow(m_wnd->GetSafeHwnd());
    Pump();
  }

  static constexpr COLORREF kNormal = RGB(0, 0, 200), kSelected = RGB(200, 0, 0), kPressed = RGB(0, 200, 0);
};

// Each row lists the touches, the exact posts in order and the selection left behind. On a hit the
// button's message comes before the raw one: the button's carries the index and 0, the raw one x
// and y.
TEST_F(WindowTest, TouchesPostTheScreenMessages) {
  struct Step {
    TouchKind kind;
    int x, y;
  };
  struct Case {
    const char* what;
    void (*prepare)(CUL2DWindow& w);
    std::vector<Step> steps;
    Posts posts;
    int selectedAfter;
  } cases[] = {
      {"overlap: the lower index wins", [](CUL2DWindow&) {},
       {{TouchKind::Down, 170, 120}, {TouchKind::Up, 170, 120}},
       {{kButtonDown, 0, 0}, {kRawDown, 170, 120}, {kButtonUp, 0, 0}, {kRawUp, 170, 120}}, 0},
      {"disabled button falls through", [](CUL2DWindow& w) { w.m_buttons[0].SetDisabled(1); },
       {{TouchKind::Down, 170, 120}, {TouchKind::Up, 170, 120}},
       {{kButtonDown, 1, 0}, {kRawDown, 170, 120}, {kButtonUp, 1, 0}, {kRawUp, 170, 120}}, 1},
      {"hidden buttons are never hit",
       [](CUL2DWindow& w) {
         // Both overlapping buttons must go: with only button 0 hidden, button 1 would still lie
         // under (170, 120).
         w.m_buttons[0].Hide();
         w.m_buttons[1].Hide();
       },
       {{TouchKind::Down, 170, 120}, {TouchKind::Up, 170, 120}},
       {{kRawDown, 170, 120}, {kRawUp, 170, 120}}, -1},
      {"press, slide off, lift", [](CUL2DWindow&) {},
       {{TouchKind::Down, 420, 320}, {TouchKind::Move, 700, 20}, {TouchKind::Up, 700, 20}},
       {{kButtonDown, 2, 0}, {kRawDown, 420, 320}, {kLeave, 2, 0}, {kRawUp, 700, 20}}, -1},
      {"whole-window mode posts only its ids", [](CUL2DWindow& w) { w.SetWholeWindowMode(1); },
       {{TouchKind::Down, 420, 320}, {TouchKind::Up, 420, 320}},
       {{kWholeDown, 420, 320}, {kWholeUp, 420, 320}}, -1},
      {"input disabled", [](CUL2DWindow& w) { w.SetInputDisabled(1); },
       {{TouchKind::Down, 420, 320}, {TouchKind::Up, 420, 320}}, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one window, so each starts from a reset state. The row with button 0 disabled
    // leaves button 1 selected, while the next one expects -1.
    m_wnd->ReleaseAllButtons();
    m_wnd->SetWholeWindowMode(0);
    m_wnd->SetInputDisabled(0);
    for (UINT i = 0; i < 3; ++i) m_wnd->m_buttons[i].SetDisabled(0), m_wnd->m_buttons[i].Show();
    c.prepare(*m_wnd);
    for (const Step& s : c.steps) Touch(s.kind, s.x, s.y);
    EXPECT_EQ(Take(), c.posts);
    EXPECT_EQ(m_wnd->GetSelectedButton(), c.selectedAfter);
    EXPECT_EQ(m_wnd->GetPressedButton(), -1);
  }
}

TEST_F(WindowTest, PressAndLiftLeavesTheButtonDrawnAsSelected) {
  Repaint();
  EXPECT_EQ(ScreenAt(450, 330), kNormal);
  Touch(TouchKind::Down, 450, 330);
  EXPECT_EQ(ScreenAt(450, 330), kPressed);
  Touch(TouchKind::Up, 450, 330);
  EXPECT_EQ(ScreenAt(450, 330), kSelected);
  EXPECT_TRUE(m_wnd->m_buttons[2].m_selected);
  // A down on another button moves the selection and redraws the old one.
  Touch(TouchKind::Down, 120, 120);
  // (120, 120) is left of x 150, where button 1 begins, so only button 0 is hit.
  Touch(TouchKind::Up, 120, 120);
  EXPECT_EQ(ScreenAt(450, 330), kNormal);
  EXPECT_EQ(ScreenAt(120, 120), kSelected);
}

// The mode changes between down and lift. The lift is then reported as a whole-window message
// alone, with no button-up or leave message, yet the button must not stay pressed.
TEST_F(WindowTest, WholeWindowModeReleasesAPressedButtonSilently) {
  Touch(TouchKind::Down, 450, 330);
  m_wnd->SetWholeWindowMode(1);
  Touch(TouchKind::Up, 450, 330);
  EXPECT_EQ(Take(), (Posts{{kButtonDown, 2, 0}, {kRawDown, 450, 330}, {kWholeUp, 450, 330}}));
  EXPECT_FALSE(m_wnd->m_buttons[2].m_pressed);
}

TEST_F(WindowTest, InputDisabledUpOnlyReleasesThePressedButton) {
  Touch(TouchKind::Down, 450, 330);
  // Removes the posts of the down, so the empty list below speaks for the lift alone.
  Take();
  m_wnd->SetInputDisabled(1);
  Touch(TouchKind::Up, 450, 330);
  EXPECT_EQ(Take(), Posts{});
  EXPECT_FALSE(m_wnd->m_buttons[2].m_pressed);
  EXPECT_EQ(m_wnd->GetPressedButton(), -1);
}

TEST_F(WindowTest, ToggleCyclesItsImageSets) {
  CUL2DButton& b = m_wnd->m_buttons[2];
  b.SetImageSetCount(3);
  b.SetToggle(1);
  // The starting index is recorded first; three full presses then step through 1 and 2 and wrap to
  // 0.
  std::vector<int> seen{b.GetImageSetIndex()};
  for (int i = 0; i < 3; ++i) {
    Touch(TouchKind::Down, 450, 330);
    Touch(TouchKind::Up, 450, 330);
    seen.push_back(b.GetImageSetIndex());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
}

// Counts must stay below 70, 30 and 20. A refused call leaves the old count: the 3 buttons from
// SetUp() and no labels or images.
TEST_F(WindowTest, CountsAtCapacityAreRefused) {
  m_wnd->SetButtonCount(70);
  m_wnd->SetLabelCount(30);
  m_wnd->SetImageCount(20);
  EXPECT_EQ(m_wnd->GetButtonCount(), 3u);
  EXPECT_EQ(m_wnd->GetLabelCount(), 0u);
  EXPECT_EQ(m_wnd->GetImageCount(), 0u);
  m_wnd->SetButtonCount(69);
  m_wnd->SetLabelCount(29);
  m_wnd->SetImageCount(19);
  EXPECT_EQ(m_wnd->GetButtonCount(), 69u);
  EXPECT_EQ(m_wnd->GetLabelCount(), 29u);
  EXPECT_EQ(m_wnd->GetImageCount(), 19u);
}

TEST_F(WindowTest, PaintFillsTheScreenWithoutABackgroundImage) {
  // Setting a colour replaces the background image chosen in SetUp(), and setting the image again
  // below replaces the colour.
  m_wnd->SetBackgroundColor(RGB(10, 120, 10));
  m_wnd->SetButtonCount(0);
  Repaint();
  EXPECT_EQ(ScreenAt(0, 0), RGB(10, 120, 10));
  EXPECT_EQ(ScreenAt(799, 479), RGB(10, 120, 10));
  m_wnd->SetBackgroundImage(292);
  Repaint();
  EXPECT_EQ(ScreenAt(799, 479), RGB(30, 30, 30));
}

TEST_F(WindowTest, MissingPicturesDrawNothingAndTheRestPaints) {
  m_wnd->SetBackgroundImage(39);  // no file in this root
  m_wnd->m_buttons[0].SetImageSet(0, 40, 40, 40);  // nor this one
  Repaint();
  EXPECT_EQ(ScreenAt(450, 330), kNormal);
  // Black shows that neither the background nor button 0 was drawn here; button 1 does not reach
  // this point.
  EXPECT_EQ(ScreenAt(120, 120), RGB(0, 0, 0));
}

TEST_F(WindowTest, PaintCallbackDrawsOverTheWholeWindowColour) {
  m_wnd->SetWholeWindowMode(1);
  m_wnd->SetWholeWindowColor(RGB(0, 0, 77));
  int calls = 0;
  // The callback runs after the window's own painting, so its square stays on top both of the
  // plain colour and, later, of the elements.
  m_wnd->SetPaintCallback([&](CDC& dc) {
    ++calls;
    dc.FillSolidRect(10, 10, 20, 20, RGB(250, 250, 0));
    return 0;
  });
  Repaint();
  EXPECT_EQ(calls, 0);  // not enabled
  EXPECT_EQ(ScreenAt(450, 330), RGB(0, 0, 77));
  m_wnd->EnablePaintCallback(1);
  Repaint();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ScreenAt(15, 15), RGB(250, 250, 0));
  EXPECT_EQ(ScreenAt(450, 330), RGB(0, 0, 77));
  // RGB() leaves the top byte zero, so this value cannot clash with a real colour. The window is
  // still in whole-window mode when the elements reappear.
  m_wnd->SetWholeWindowColor(COLORREF(-1));  // -1: the elements paint
  Repaint();
  EXPECT_EQ(ScreenAt(450, 330), kNormal);
  EXPECT_EQ(ScreenAt(15, 15), RGB(250, 250, 0));
}

TEST_F(WindowTest, PartialRedrawsTouchOnlyTheirElement) {
  Repaint();
  m_wnd->SetLabelCount(1);
  CUL2DLabel& label = m_wnd->m_labels[0];
  label.SetRect(300, 20, 200, 30);
  label.SetTransparent(0);
  label.SetBackgroundColor(RGB(1, 200, 1));
  // The label is on the screen as soon as this returns, with no pump. Its rectangle covers x 300
  // to 499 and y 20 to 49; the right edge, 500, is already outside.
  m_wnd->RedrawLabel(0);
  EXPECT_EQ(ScreenAt(300, 20), RGB(1, 200, 1));
  EXPECT_EQ(ScreenAt(499, 49), RGB(1, 200, 1));
  EXPECT_EQ(ScreenAt(500, 20), RGB(30, 30, 30));
  EXPECT_EQ(ScreenAt(299, 20), RGB(30, 30, 30));
  // Changed while the window is hidden, a label or button shows once the window is shown.
  ShowWindow(m_wnd->GetSafeHwnd(), SW_HIDE);
  label.SetBackgroundColor(RGB(200, 1, 1));
  m_wnd->RedrawLabel(0);
  // Using one picture for all three states makes the result independent of the button's state.
  m_wnd->m_buttons[2].SetImageSet(0, 42, 42, 42);
  m_wnd->RedrawButton(2);
  m_wnd->RedrawAllButtons();
  ShowWindow(m_wnd->GetSafeHwnd(), SW_SHOW);
  Pump();
  EXPECT_EQ(ScreenAt(300, 20), RGB(200, 1, 1));
  EXPECT_EQ(ScreenAt(499, 49), RGB(200, 1, 1));
  EXPECT_EQ(ScreenAt(450, 330), kPressed);

  // An image at the count is not drawn; whole-window mode skips partial redraws.
  ASSERT_EQ(m_skin.GetImageInfo(36).bmWidth, 20);
  // With a count of 1 only index 0 is drawn. Image 1 is set up fully as well, so its absence can
  // only come from the count.
  m_wnd->SetImageCount(1);
  for (CUL2DImage* image : {&m_wnd->m_images[0], &m_wnd->m_images[1]}) {
    image->SetImage(36);
    image->SetFrameCount(1);
    image->SetPos(600, 100);
  }
  m_wnd->m_images[1].SetPos(650, 100);
  m_wnd->RedrawImage(1);
  EXPECT_EQ(ScreenAt(655, 105), RGB(30, 30, 30));
  m_wnd->SetWholeWindowMode(1);
  m_wnd->RedrawImage(0);
  EXPECT_EQ(ScreenAt(605, 105), RGB(30, 30, 30));
  m_wnd->SetWholeWindowMode(0);
  // Repeats the call that had no effect in whole-window mode, showing that the mode alone held it
  // back.
  m_wnd->RedrawImage(0);
  EXPECT_EQ(ScreenAt(605, 105), RGB(250, 250, 250));
}

TEST_F(WindowTest, MarqueeTimerRedrawsTheLabel) {
  m_wnd->SetLabelCount(1);
  CUL2DLabel& label = m_wnd->m_labels[0];
  label.SetRect(300, 20, 200, 30);
  label.SetText(u"ABC");
  label.SetOwner(m_wnd->GetSafeHwnd());
  label.SetScrolling(1, 5, 1000);
  // Time moves only by these steps, each one timer interval long. The first tick still shows the
  // full text; the second drops its first character.
  platform::clock::Advance(1000);
  Pump();
  EXPECT_TRUE(label.MarqueeText() == CString(u"ABC"));
  platform::clock::Advance(1000);
  Pump();
  EXPECT_TRUE(label.MarqueeText() == CString(u"BC"));
  // Stops the scrolling before the test ends.
  label.SetScrolling(0, 5, 1000);
}

TEST_F(WindowTest, IsAClassLibraryWindow) {
  EXPECT_TRUE(m_wnd->IsKindOf(RUNTIME_CLASS(CUL2DWindow)));
  EXPECT_TRUE(m_wnd->IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_STREQ(m_wnd->GetRuntimeClass()->m_lpszClassName, "CUL2DWindow");
  EXPECT_EQ(RUNTIME_CLASS(CUL2DWindow)->CreateObject(), nullptr);  // type information only
  // The handle maps back to the very same object, not to a temporary wrapper.
  EXPECT_EQ(CWnd::FromHandle(m_wnd->GetSafeHwnd()), m_wnd.get());
  EXPECT_EQ(m_wnd->GetParent()->GetSafeHwnd(), m_main);
  WCHAR title[32] = {0};
  m_wnd->GetWindowText(title, 32);
  EXPECT_TRUE(CString(title) == CString(u"ViewWindow"));
  EXPECT_EQ(m_wnd->GetDlgCtrlID(), 100);
}

TEST_F(WindowTest, PostsGoToTheApplicationsMainWindowWhenNoneIsSet) {
  CWinApp app;
  app.m_pMainWnd = CWnd::FromHandle(m_main);
  // With no main window set, posts fall back to the application's m_pMainWnd, which is the same
  // window, so the usual messages are expected.
  UL2DSetMainWindow(nullptr);
  Touch(TouchKind::Down, 420, 320);
  Touch(TouchKind::Up, 420, 320);
  EXPECT_EQ(Take(), (Posts{{kButtonDown, 2, 0}, {kRawDown, 420, 320}, {kButtonUp, 2, 0}, {kRawUp, 420, 320}}));
  // The application object is local and does not own the window, so it lets go of the pointer
  // before it is destroyed.
  app.m_pMainWnd = nullptr;
}

}  // namespace
