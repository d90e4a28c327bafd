// Image buttons: state images, touch rectangle edges, captions and the fade worker's stop.
#include "framework/button.h"
#include "framework_fixture.h"
#include "gdi/screen.h"
#include "user/screen.h"

#include <chrono>
#include <thread>

#include "kernel/clock.h"

namespace {

using hutest::Canvas32;
using ButtonTest = hutest::SkinTest;

TEST(Button, StateImageFollowsDisabledThenPressedThenSelected) {
  CUL2DButton b;
  b.SetImageSetCount(2);
  b.SetImageSet(0, 10, 11, 12);
  b.SetImageSet(1, 20, 21, 22);
  b.SetDisabledImage(5);
  // The rows fix the priority: disabled wins over pressed, and pressed over selected. With pressed
  // and selected both 1 in set 0 the image is 11, not 12. The disabled image 5 stands outside the
  // sets.
  struct Case {
    BYTE disabled, pressed, selected;
    int set, image;
  } cases[] = {
      {0, 0, 0, 0, 10}, {0, 1, 0, 0, 11}, {0, 0, 1, 0, 12}, {0, 1, 1, 0, 11},
      {1, 1, 1, 0, 5},  {0, 0, 0, 1, 20}, {0, 1, 1, 1, 21},
  };
  for (const Case& c : cases) {
    b.SetDisabled(c.disabled), b.SetPressed(c.pressed), b.SetSelected(c.selected);
    b.SetImageSetIndex(c.set);
    EXPECT_EQ(b.StateImage(), c.image) << int(c.disabled) << int(c.pressed) << int(c.selected) << c.set;
  }
  b.SetImageSet(12, 1, 2, 3);  // outside the sets: ignored
  // The last case left set 1 chosen. Index 12 is outside the two sets, so the choice must still be
  // 1 afterwards.
  b.SetImageSetIndex(12);
  EXPECT_EQ(b.GetImageSetIndex(), 1);
  // The count is clamped and not refused: asking for 40 sets gives 12.
  b.SetImageSetCount(40);
  EXPECT_EQ(b.GetImageSetCount(), 12);
}

TEST(Button, TouchRectangleExcludesItsRightAndBottomEdges) {
  CUL2DButton b;
  b.SetTouchPos(10, 20);
  b.SetTouchSize(30, 40);
  // Position (10, 20) and size 30 by 40 cover x 10..39 and y 20..59, so (39, 59) is the last hit
  // and x = 40 or y = 60 already misses.
  struct Case {
    int x, y;
    BYTE hit;
  } cases[] = {{10, 20, 1}, {39, 59, 1}, {40, 30, 0}, {20, 60, 0}, {9, 30, 0}, {20, 19, 0}};
  for (const Case& c : cases) EXPECT_EQ(b.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(ButtonCaption, KeepsTheFirst39Characters) {
  CUL2DButtonCaption caption;
  // Of 50 characters 39 are kept, and index 39 holds the terminating zero. An empty text
  // afterwards must clear the length and the first character, or the old caption would still show.
  caption.SetText(CString(u'x', 50));
  EXPECT_EQ(caption.m_textStyles.length, 39);
  EXPECT_EQ(caption.m_text[39], 0);
  caption.SetText(u"");
  EXPECT_EQ(caption.m_textStyles.length, 0);
  EXPECT_EQ(caption.m_text[0], 0);
}

TEST_F(ButtonTest, DrawAtOfADisabledButtonDrawsItsDisabledImageThere) {
  // The two files must exist before LoadImages reads them. They become images 37 and 38 below,
  // blue for the normal state and red for the disabled one.
  WriteSkinFile("Common\\close_nor.bmp", hutest::SolidBmp(10, 10, RGB(0, 0, 255)));
  WriteSkinFile("Common\\close_sel.bmp", hutest::SolidBmp(10, 10, RGB(255, 0, 0)));
  m_skin.LoadImages(1);
  CUL2DButton b;
  b.SetImageSetCount(1);
  b.SetImageSet(0, 37, 37, 37);
  b.SetDisabledImage(38);
  b.SetSize(10, 10);
  b.SetDisabled(1);
  b.SetPressed(1);
  Canvas32 canvas(40, 40, RGB(9, 9, 9));
  // The button has a size but no position, so the drawn area 20..29 by 25..34 comes from DrawAt's
  // own coordinates. Pressed is set as well, and red shows that disabled still wins.
  b.DrawAt(*CDC::FromHandle(canvas.dc), 20, 25, &m_skin);
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{20, 25, 30, 35}));
  EXPECT_EQ(canvas.At(20, 25), RGB(255, 0, 0));
  b.Hide();
  canvas.Fill(RGB(9, 9, 9));
  b.Draw(*CDC::FromHandle(canvas.dc), &m_skin);
  EXPECT_EQ(canvas.Ink(RGB(9, 9, 9)), (RECT{0, 0, 0, 0}));
}

TEST_F(ButtonTest, FadeWorkerIsStoppedAndJoinedAndTheFinalFrameShown) {
  WriteSkinFile("Common\\close_nor.bmp", hutest::SolidBmp(10, 10, RGB(0, 200, 0)));
  m_skin.LoadImages(1);
  Canvas32 target(40, 40, RGB(9, 9, 9));
  Canvas32 surface(10, 10, RGB(0, 0, 0));
  CUL2DButton b;
  b.SetImageSetCount(1);
  b.SetImageSet(0, 37, 37, 37);
  b.SetRect(5, 5, 10, 10);
  b.SetSurface(1, CDC::FromHandle(surface.dc), nullptr);  // no window: the worker shows nothing itself
  for (int round = 0; round < 20; ++round) {  // stop at any point of the worker's life, never a leak or a hang
    b.DrawToSurface(*CDC::FromHandle(target.dc), &m_skin);
    // The stop follows right after the start, so the worker may be cut off before its first step
    // or in the middle of the fade. Either way it must have ended when the call returns.
    b.StopAnimation(1);
    EXPECT_EQ(b.IsAnimating(), 0);
  }
  // Although the fades were cut short, the surface must hold the full picture and no half-blended
  // step.
  EXPECT_EQ(surface.At(0, 0), RGB(0, 200, 0));
}

}  // namespace

namespace {

// The worker fades in virtual time: each step waits its delay on the clock,
// which the test moves on.
class ButtonFadeOnWindowTest : public hutest::SkinTest {
 protected:
  static void UntilTheWorkerWaits() {
    // A deadline of UINT64_MAX means that no thread waits on the clock. The tries are bounded at
    // 10000 of one millisecond, so a worker that never waits makes the test go on after some ten
    // seconds or more instead of hanging it.
    for (int i = 0; i < 10000 && platform::clock::NextDeadline() == UINT64_MAX; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

TEST_F(ButtonFadeOnWindowTest, TheNewStateFadesInStepByStep) {
  WriteSkinFile("Common\\close_nor.bmp", hutest::SolidBmp(10, 10, RGB(0, 200, 0)));
  m_skin.LoadImages(1);
  HWND wnd = CreateWindowExW(0, u"static", u"fade", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
  {
    HDC client = GetDC(wnd);
    RECT all{0, 0, 100, 100};
    // This is the old picture the fade starts from. Each of its channels differs from the button's
    // RGB(0, 200, 0), so a blend can be told from both ends.
    HBRUSH old = CreateSolidBrush(RGB(200, 0, 100));
    FillRect(client, &all, old);
    DeleteObject(old);
    ReleaseDC(wnd, client);
  }
  // Reads screen pixel (7, 7), row 7 of a screen 800 wide. The window stands at (0, 0) and the
  // button covers 5..14, so the point lies inside the button.
  auto pixel = [] {
    auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    return platform::gdi::ColorFromPixel(screen->pixels[7 * 800 + 7] & 0xFFFFFF);
  };
  Canvas32 surface(10, 10, RGB(0, 0, 0));
  Canvas32 target(100, 100, RGB(9, 9, 9));
  {
    CUL2DButton b;
    b.SetImageSetCount(1);
    b.SetImageSet(0, 37, 37, 37);
    b.SetRect(5, 5, 10, 10);
    b.SetSurface(1, CDC::FromHandle(surface.dc), wnd);
    // The 15 must match the Advance(15) calls below: a smaller advance would not wake the worker
    // for its next step.
    b.SetFadeSteps(10, 15);
    b.DrawToSurface(*CDC::FromHandle(target.dc), &m_skin);
    UntilTheWorkerWaits();  // the first step is drawn
    // One step is already drawn, so four advances bring the fade to step 5 of 10. Waiting after
    // each advance makes sure the worker has drawn the step before the clock moves again.
    for (int step = 2; step <= 5; ++step) {
      platform::clock::Advance(15);
      UntilTheWorkerWaits();
    }
    // Midway: every channel strictly between the old and the new picture.
    COLORREF mid = pixel();
    EXPECT_GT(GetRValue(mid), 0);
    EXPECT_LT(GetRValue(mid), 200);
    EXPECT_GT(GetGValue(mid), 0);
    EXPECT_LT(GetGValue(mid), 200);
    EXPECT_GT(GetBValue(mid), 0);
    EXPECT_LT(GetBValue(mid), 100);
    EXPECT_EQ(b.IsAnimating(), 1);
    for (int i = 0; i < 100 && b.IsAnimating(); ++i) {
      platform::clock::Advance(15);
      // An advance may have let the worker finish. The second check avoids waiting for a deadline
      // that will not come, and the bound of 100 keeps an endless fade from hanging the loop.
      if (b.IsAnimating()) UntilTheWorkerWaits();
    }
    b.StopAnimation(0);  // joins the finished worker
    EXPECT_EQ(b.IsAnimating(), 0);
  }
  // Read after the button is destroyed: the final picture has to be on the window itself and must
  // not depend on the living button.
  EXPECT_EQ(pixel(), RGB(0, 200, 0));
  DestroyWindow(wnd);
}

}  // namespace
