// The picture area: video hole with its bands, frames on the timer, taps and the surface size.
#include "framework/animation.h"
#include "framework/progress.h"
#include "framework_fixture.h"

namespace {

using hutest::Canvas32;
constexpr COLORREF kKey = RGB(8, 0, 8), kGrey = RGB(99, 99, 99);

TEST(Animation, VideoHoleWithEqualRectanglesHasNoBands) {
  Canvas32 canvas(100, 100, kGrey);
  CUL2DAnimation a;
  a.SetupColorArea(kKey, 0, RECT{10, 10, 90, 90});
  a.SetVisible(1);
  a.SetMode(ANIM_MODE_VIDEO, 0);
  a.Draw(*CDC::FromHandle(canvas.dc), 0);
  EXPECT_EQ(canvas.At(10, 10), kKey);
  EXPECT_EQ(canvas.At(89, 89), kKey);
  EXPECT_EQ(canvas.At(9, 9), kGrey);
  EXPECT_EQ(canvas.Ink(kGrey), (RECT{10, 10, 90, 90}));
}

TEST(Animation, VideoHoleInsideOnAllSidesPaintsFourBands) {
  Canvas32 canvas(100, 100, kGrey);
  CUL2DAnimation a;
  a.SetupColorArea(kKey, 0, RECT{0, 0, 100, 100});
  // The hole 20..79 by 30..69 sits inside the 100 by 100 area, so 20 columns stay free on the left
  // and right and 30 rows above and below for the black bands.
  a.SetInnerRect(RECT{20, 30, 80, 70});
  a.SetVisible(1);
  a.SetMode(ANIM_MODE_VIDEO, 0);
  a.Draw(*CDC::FromHandle(canvas.dc), 0);
  // The first five points each lie in a band and expect black. The last two are the hole's first
  // and last pixel: (79, 69) still has the key colour because the right and bottom edges are
  // excluded.
  struct Case {
    int x, y;
    COLORREF c;
  } cases[] = {{0, 0, 0}, {10, 99, 0}, {90, 50, 0}, {50, 10, 0}, {50, 90, 0}, {20, 30, kKey}, {79, 69, kKey}};
  for (const Case& c : cases) EXPECT_EQ(canvas.At(c.x, c.y), c.c) << c.x << "," << c.y;
  EXPECT_EQ(canvas.Ink(kGrey), (RECT{0, 0, 100, 100}));
}

TEST(Animation, HiddenAreaDrawsNothing) {
  Canvas32 canvas(50, 50, kGrey);
  CUL2DAnimation a;
  a.SetupColorArea(kKey, RGB(1, 1, 1), RECT{0, 0, 50, 50});
  // SetVisible has not been called yet, so the fill colour must not reach the canvas, and Ink
  // gives an all-zero rectangle when nothing differs from the grey.
  a.Draw(*CDC::FromHandle(canvas.dc), 0);
  EXPECT_EQ(canvas.Ink(kGrey), (RECT{0, 0, 0, 0}));
  a.SetVisible(1);
  a.Draw(*CDC::FromHandle(canvas.dc), 0);  // mode 0 without picture: the fill
  EXPECT_EQ(canvas.At(25, 25), RGB(1, 1, 1));
}

TEST(Animation, FramesStepOnTheTimerAndStopAtTheLast) {
  CUL2DAnimation a;
  a.SetVisible(1);
  a.SetFrameCount(3);
  for (int i = 0; i < 3; ++i) a.SetFrame(i, 40 + i);
  a.SetFrame(3, 99);  // outside: ignored
  a.SetMode(ANIM_MODE_FRAMES, 0);
  // Timer 3 steps the frames. With three frames the calls return 1, 1 and then 0, and the index
  // rests on 2, the last valid one.
  EXPECT_EQ(a.OnTimer(3), 1);
  EXPECT_EQ(a.OnTimer(3), 1);
  EXPECT_EQ(a.OnTimer(3), 0);
  EXPECT_EQ(a.GetFrameIndex(), 2);
  EXPECT_EQ(a.OnTimer(4), 0);
  // Clearing the flag first proves that the 1 seen below was set by timer 2 and not left over from
  // the stepping above.
  a.m_framesDone = 0;
  EXPECT_EQ(a.OnTimer(2), 0);
  EXPECT_EQ(a.m_framesDone, 1);
}

class AnimationWindowTest : public hutest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_main = CreateWindowExW(0, u"static", u"main", WS_POPUP, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
    UL2DSetMainWindow(m_main);
  }
  // The registration is taken back before the window is destroyed, so the framework never holds a
  // dead handle.
  void TearDown() override {
    UL2DSetMainWindow(nullptr);
    DestroyWindow(m_main);
    DeviceTest::TearDown();
  }
  // Counts the click messages and removes them from the queue, so a call reports just the taps
  // since the call before it. The filter leaves other messages waiting.
  int Clicks() {
    int n = 0;
    MSG msg;
    while (PeekMessageW(&msg, m_main, WM_USER + 9, WM_USER + 9, PM_REMOVE)) ++n;
    return n;
  }
  HWND m_main = nullptr;
};

TEST_F(AnimationWindowTest, TapsInsideTheTouchAreaPost) {
  CUL2DAnimation a;
  a.SetRect(10, 20, 100, 50);
  a.SetClickMsg(WM_USER + 9);
  a.OnLButtonUp(0, 50, 40);  // hidden
  EXPECT_EQ(Clicks(), 0);
  a.SetVisible(1);
  struct Case {
    // SetRect takes a width and height, so the area covers x 10..109 and y 20..69. The points
    // (110, 40) and (50, 70) are the first ones outside on the right and below.
    int x, y, posts;
  } cases[] = {{10, 20, 1}, {109, 69, 1}, {110, 40, 0}, {50, 70, 0}, {9, 40, 0}};
  for (const Case& c : cases) {
    a.OnLButtonUp(0, c.x, c.y);
    EXPECT_EQ(Clicks(), c.posts) << c.x << "," << c.y;
  }
}

TEST_F(AnimationWindowTest, ASecondSetupKeepsTheSurfaceSize) {
  CUL2DAnimation a;
  a.SetOwner(m_main);
  a.SetupColorArea(kKey, 0, RECT{0, 0, 367, 290});
  // The second area is smaller. The memory bitmap must stay 367 by 290 while the outer rectangle
  // follows the new setup and ends at 100.
  a.SetupColorArea(kKey, 0, RECT{0, 0, 100, 100});
  BITMAP bm{};
  a.GetMemDC()->m_bitmap.GetBitmap(&bm);
  EXPECT_EQ(bm.bmWidth, 367);
  EXPECT_EQ(bm.bmHeight, 290);
  RECT outer;
  a.GetOuterRect(&outer);
  EXPECT_EQ(outer.right, 100);
}

}  // namespace
