// Screen transitions on a real headless window: the blits each effect makes, the screen it leaves,
// and the threaded push stopped midway, all in virtual time.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "framework/window.h"
#include "framework_fixture.h"
#include "screen_fixture.h"
#include "gdi/screen.h"
#include "kernel/clock.h"
#include "user/screen.h"

namespace {

struct Blit {
  int x, y, w, h, sx, sy;
  bool operator==(const Blit&) const = default;
};
// Lets a failed comparison print the blits as numbers, both lists in full.
std::ostream& operator<<(std::ostream& o, const Blit& b) {
  return o << "(" << b.x << "," << b.y << "," << b.w << "," << b.h << " from " << b.sx << "," << b.sy << ")";
}
using Blits = std::vector<Blit>;

// The skin's drawer, noting every blit it is asked for.
class RecordingSkin : public CUL2DSkin {
 public:
  void BlitDC(CDC* dest, int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop, BYTE transparent) override {
    {
      // Blits arrive from worker threads while the test thread calls Take and Count. The lock
      // covers the list alone and is let go before the real blit, so counting does not wait for
      // drawing.
      std::lock_guard<std::mutex> hold(m_mutex);
      m_blits.push_back({x, y, w, h, sx, sy});
    }
    CUL2DSkin::BlitDC(dest, x, y, w, h, src, sx, sy, rop, transparent);
  }
  Blits Take() {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Empties the list as it returns it, so the next check starts from nothing.
    return std::exchange(m_blits, {});
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_blits.size();
  }

 private:
  std::mutex m_mutex;
  Blits m_blits;
};

// A picture of 800 x 480 in a memory DC whose every pixel differs from its neighbours.
struct Picture {
  explicit Picture(uint32_t seed) {
    BITMAPINFO bi{};
    // The negative height makes the rows run from the top down, so that pixels[y * 800 + x] is the
    // pixel at (x, y) as seen on the screen.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 800, -480, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels = static_cast<uint32_t*>(bits);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 800; ++x) {
        // The seed goes into every pixel, so pictures made from different seeds can be told apart
        // on the screen.
        uint32_t v = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ seed) & 0xFFFFFF;
        // Never the key colour as the display matches it (16 bits a pixel): no hole in the picture.
        if ((v & 0xF8FCF8) == 0xF800F8) v ^= 0x000400;
        // For example 0xFA02FC falls on the key once cut to 16 bits; flipping the bit makes it
        // 0xFA06FC, whose green no longer rounds down to 0.
        pixels[y * 800 + x] = v;
      }
    dc.Attach(CreateCompatibleDC(nullptr));
    old = SelectObject(dc.m_hDC, bitmap);
  }
  ~Picture() {
    // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
    // Detach then takes the handle out of dc, whose destructor would otherwise delete it again.
    SelectObject(dc.m_hDC, old);
    DeleteDC(dc.Detach());
    DeleteObject(bitmap);
  }
  uint32_t At(int x, int y) const { return pixels[y * 800 + x]; }
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* pixels = nullptr;
  CDC dc;
};

// The table of blits per step, with d the offset after the step, then the final blit.
Blits Expected(UINT effect, int x, int y, int w, int h, UINT steps) {
  // Works in unsigned numbers with truncating division. The height must be at least 2, because the
  // divisions by H and H / 2 below are done for every effect, not just for those that use them.
  UINT W = UINT(w), H = UINT(h);
  UINT inc = 0;
  switch (effect) {
    // These two round up and so can overshoot: 805 pixels in 10 steps give 81, and the tenth step
    // would reach 810. The others round down and can fall short: 240 rows in 7 steps give 34 and
    // end at 238, and the final blit fills in the rest.
    case 0: case 1: inc = (W + steps - 1) / steps; break;
    case 2: case 3: inc = (W / 4) / steps; break;
    case 4: case 5: inc = (W / 2) / steps; break;
    case 8: case 9: case 16: case 17: inc = H / steps; break;
    case 10: case 11: case 18: case 19: inc = W / steps; break;
    default: inc = (H / 2) / steps;
  }
  Blits out;
  const int hw = w / 2, hh = h / 2, qw = w / 4;
  for (UINT i = 1; i <= steps; ++i) {
    // For effects 0 and 1 the last step is set to the full width, which takes away the overshoot
    // of the rounding up.
    const int d = (effect <= 1 && i == steps) ? w : int(i * inc);
    // A sideways shift that shrinks with the rows still to come and is 0 when d reaches the
    // height. With H = 480 and d = 336, 144 * 800 / 381 gives 302.
    const int r = int((H - UINT(d)) * 800 / 381);
    // Both turn a height into a width in the rectangle's proportions. For 800x480 and d = 24, e12
    // is 24 * 400 / 240 = 40 and e14 is 24 * 800 / 480 = 40; they can part by a pixel when w or h
    // is odd.
    const int e12 = int(UINT(d) * (W / 2) / (H / 2)), e14 = int(UINT(d) * W / H);
    switch (effect) {
      case 0: out.push_back({x, y, w, h, w - d, 0}); break;
      case 1: out.push_back({x + w - d, y, w, h, 0, 0}); break;
      case 2: for (int k = 0; k < 4; ++k) out.push_back({x + k * qw, y, d, h, k * qw, 0}); break;
      // The right edges lie at fixed multiples of 200, unlike case 2, whose columns follow qw.
      case 3: for (int k = 1; k <= 4; ++k) out.push_back({x + 200 * k - d, y, d, h, 200 * k - d, 0}); break;
      case 4: out.insert(out.end(), {{x, y, d, h, hw - d, 0}, {x + w - d, y, d, h, hw, 0}}); break;
      case 5: out.insert(out.end(), {{x + hw - d, y, d, h, hw - d, 0}, {x + hw, y, d, h, hw, 0}}); break;
      case 6: out.insert(out.end(), {{x, y, w, d, 0, hh - d}, {x, y + h - d, w, hh, 0, h - d}}); break;
      case 7: out.insert(out.end(), {{x, y + hh - d, w, d, 0, hh - d}, {x, y + hh, w, d, 0, hh}}); break;
      case 8: out.push_back({x, y, w, h, r, h - d}); break;
      case 9: out.push_back({x + r, y + h - d, w, h, 0, 0}); break;
      case 10: out.insert(out.end(), {{x, y, w, hh, w - d, 0}, {x + w - d, y + hh, w, h, 0, hh}}); break;
      case 11: out.insert(out.end(), {{x + w - d, y, w, hh, 0, 0}, {x, y + hh, d, hh, w - d, hh}}); break;
      case 12:
        out.insert(out.end(), {{x + hw - e12, y, e12, h, hw - e12, 0},
                               {x + hw, y, e12, h, hw, 0},
                               {x, y + hh - d, w, d, 0, hh - d},
                               {x, y + hh, w, d, 0, hh}});
        break;
      case 13:
        out.insert(out.end(), {{x, y, e12, d, 0, 0},
                               {x + w - e12, y, e12, d, w - e12, 0},
                               {x, y + h - d, e12, d, 0, h - d},
                               {x + w - e12, y + h - d, e12, d, w - e12, h - d}});
        break;
      case 14: out.push_back({x + hw - e14, y + hh - d, 2 * e14, 2 * d, hw - e14, hh - d}); break;
      case 15:
        out.insert(out.end(), {{x, y, e14, h, 0, 0},
                               {x + w - e14, y, e14, h, w - e14, 0},
                               {x, y, w, d, 0, 0},
                               {x, y + h - d, w, d, 0, h - d}});
        break;
      case 16: out.push_back({x, y, w, h, 0, h - d}); break;
      case 17: out.push_back({x, y + h - d, w, d, 0, 0}); break;
      case 18: out.push_back({x + w - d, y, d, h, 0, 0}); break;
      case 19: out.push_back({x, y, w, h, w - d, 0}); break;
    }
  }
  out.push_back({x, y, w, h, 0, 0});  // 17 and 18 too: the whole new picture last
  return out;
}

class TransitionTest : public hutest::ScreenTest<hutest::DeviceTest> {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(OpenScreen(&m_skin, [](CUL2DWindow& w) { w.SetBackgroundColor(RGB(10, 20, 30)); }));
    Pump();
  }
  // One round with no step: handles what is queued without moving virtual time.
  void Pump() { PumpScreen(1, 0); }
  // Runs `work` on its own thread, moving virtual time on whenever something sleeps.
  void RunAdvancing(const std::function<void()>& work) {
    // The work needs a thread of its own because a sleep in virtual time lasts until someone else
    // moves the clock. Called directly on the test thread, it would block for good.
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    while (!done) {
      // UINT64_MAX means that nobody is asleep. Advancing then would add time that no sleep asked
      // for, so the loop gives way to the worker instead.
      if (platform::clock::NextDeadline() != UINT64_MAX)
        platform::clock::Advance(10);
      else
        std::this_thread::yield();
    }
    worker.join();
  }
  // Moves virtual time on until `until` holds (or a bound runs out).
  bool AdvanceUntil(const std::function<bool()>& until) {
    // The bound turns a worker that never gets there into a failed check instead of a test that
    // hangs.
    for (int round = 0; round < 200000 && !until(); ++round) {
      if (platform::clock::NextDeadline() != UINT64_MAX)
        platform::clock::Advance(10);
      else
        std::this_thread::yield();
    }
    return until();
  }
  // Pixels of the rectangle on the screen that differ from the picture (at the picture's origin).
  int Mismatches(const Picture& p, int x, int y, int w, int h, int px = 0, int py = 0) {
    // Compares what the display would show, not the window's own surface, and drops the top byte,
    // which carries no colour. The rectangle must lie within 800x480, as nothing here clips it.
    auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    int bad = 0;
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col)
        if ((screen->pixels[size_t(y + row) * 800 + size_t(x + col)] & 0xFFFFFF) != p.At(px + col, py + row)) ++bad;
    return bad;
  }
  // Takes the messages off the queue, so a later call sees just those posted since.
  std::vector<UINT> DoneMessages() {
    std::vector<UINT> out;
    MSG msg;
    while (PeekMessageW(&msg, m_main, kDone, kDone, PM_REMOVE)) out.push_back(msg.message);
    return out;
  }

  static constexpr UINT kDone = WM_USER + 7;
  Picture m_probe{0x777777};
  // The window draws through this skin, but as a member of the derived class it is destroyed
  // before the base's m_wnd. That is fine because TearDown resets the window earlier still.
  RecordingSkin m_skin;
};

TEST_F(TransitionTest, EveryEffectMakesTheTableBlitsAndEndsOnTheNewPicture) {
  struct Case {
    int x, y, w, h;
    UINT steps, delay;  // 0 and 0 mean 10 steps of 30 ms
  };
  // The whole screen; a rectangle off the corner whose sides don't divide by 7; and one wider than
  // the screen that also takes the default steps and delay.
  const Case cases[] = {{0, 0, 800, 480, 10, 30}, {40, 24, 400, 240, 7, 20}, {0, 0, 805, 480, 0, 0}};
  Picture next(0x5A5A5A);
  for (const Case& c : cases) {
    for (UINT effect = 0; effect < 20; ++effect) {
      SCOPED_TRACE(testing::Message() << "effect " << effect << " rect " << c.x << "," << c.y << " " << c.w << "x" << c.h);
      // Repaints the window before each effect; the Take below then drops the blits that painting
      // may have made, so the list holds the transition's alone.
      InvalidateRect(m_wnd->GetSafeHwnd(), nullptr, FALSE);
      UpdateWindow(m_wnd->GetSafeHwnd());
      m_skin.Take();
      const uint64_t started = platform::clock::NowMs();
      RunAdvancing([&] {
        HDC hdc = GetDC(m_wnd->GetSafeHwnd());
        CDC client;
        client.Attach(hdc);
        m_wnd->RunTransition(&client, &next.dc, effect, c.x, c.y, UINT(c.w), UINT(c.h), c.steps, c.delay);
        client.Detach();
        ReleaseDC(m_wnd->GetSafeHwnd(), hdc);
      });
      const UINT steps = c.steps ? c.steps : 10, delay = c.delay ? c.delay : 30;
      EXPECT_EQ(m_skin.Take(), Expected(effect, c.x, c.y, c.w, c.h, steps));
      // Measured on the virtual clock: 10 steps of 30 ms must move it by at least 300.
      EXPECT_GE(platform::clock::NowMs() - started, uint64_t(steps) * delay) << "a sleep each step";
      // Cuts the rectangle to the screen for the pixel check: 805 becomes 800. The blits
      // themselves are still expected at the full width.
      const int visibleW = std::min(c.w, 800 - c.x), visibleH = std::min(c.h, 480 - c.y);
      EXPECT_EQ(Mismatches(next, c.x, c.y, visibleW, visibleH), 0);
    }
  }
}

TEST_F(TransitionTest, SlidesOfTheTargetStayInsideARectangleAwayFromTheCorner) {
  Picture next(0x5A5A5A);
  for (UINT effect : {17u, 18u}) {
    SCOPED_TRACE(effect);
    InvalidateRect(m_wnd->GetSafeHwnd(), nullptr, FALSE);
    UpdateWindow(m_wnd->GetSafeHwnd());
    // The screen before the transition is the reference for everything outside the rectangle, so a
    // strip that reached past an edge and was not painted over would be counted.
    auto before = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    RunAdvancing([&] {
      HDC hdc = GetDC(m_wnd->GetSafeHwnd());
      CDC client;
      client.Attach(hdc);
      m_wnd->RunTransition(&client, &next.dc, effect, 100, 60, 300, 200, 8, 10);
      client.Detach();
      ReleaseDC(m_wnd->GetSafeHwnd(), hdc);
    });
    auto after = platform::gdi::ComposeScreen(platform::user::ScreenLayers());
    int outside = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 800; ++x) {
        bool inside = x >= 100 && x < 400 && y >= 60 && y < 260;
        if (!inside && before->pixels[y * 800 + x] != after->pixels[y * 800 + x]) ++outside;
      }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(Mismatches(next, 100, 60, 300, 200), 0);
  }
}

TEST_F(TransitionTest, ARunningTransitionStopsWithinAStepWithTheLockFree) {
  Picture next(0x3C3C3C);
  std::atomic<bool> done{false};
  std::thread runner([&] {
    HDC hdc = GetDC(m_wnd->GetSafeHwnd());
    CDC client;
    client.Attach(hdc);
    m_wnd->RunTransition(&client, &next.dc, 0, 0, 0, 800, 480, 10, 30);
    client.Detach();
    ReleaseDC(m_wnd->GetSafeHwnd(), hdc);
    done = true;
  });
  // Waits in real time until the runner is asleep in its first step, so that the stop surely comes
  // in the middle. About ten seconds at most.
  for (int i = 0; i < 10000 && platform::clock::NextDeadline() == UINT64_MAX; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The runner sleeps between steps without the lock: this thread takes it at once.
  m_wnd->Lock();
  m_wnd->Unlock();
  m_wnd->StopTransition();
  // Exactly one step's delay, after the stop. Nothing moves the clock again in the wait below, so
  // a runner that went to sleep once more would not finish.
  platform::clock::Advance(30);
  for (int i = 0; i < 10000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(done) << "still running a step after the stop";
  // After a failure, moves time on so that the join below can still return.
  if (!done) AdvanceUntil([&] { return done.load(); });
  runner.join();
  // A stopped transition does not leave a half-drawn screen: it still ends on the whole new
  // picture.
  EXPECT_EQ(Mismatches(next, 0, 0, 800, 480), 0);
}

TEST_F(TransitionTest, AnEffectPastTheTableDrawsNothing) {
  Picture next(1);
  m_skin.Take();
  HDC hdc = GetDC(m_wnd->GetSafeHwnd());
  CDC client;
  client.Attach(hdc);
  // Runs on the test thread with no one moving the clock, so this call must return without a
  // sleep.
  m_wnd->RunTransition(&client, &next.dc, 20, 0, 0, 800, 480, 10, 30);
  client.Detach();
  ReleaseDC(m_wnd->GetSafeHwnd(), hdc);
  EXPECT_TRUE(m_skin.Take().empty());
  EXPECT_EQ(platform::clock::NextDeadline(), UINT64_MAX);
}

TEST_F(TransitionTest, APushScrollsOverOnePreparedSurfaceAndEndsOnTheNewPicture) {
  // Rectangle (100, 60) 400 x 240; 10 steps, stepping 30 across and 20 down, so the final frame completes it.
  struct Case {
    UINT effect;
    int stepSize;
    // For 18 and 19 the surface is two rectangles wide. One half takes the old screen from (100,
    // 60), the other the new picture from (5, 7); which goes left depends on the direction.
    Blits fill;  // through the drawer (the horizontal scrolls only)
    std::function<Blit(int p)> frame;
    Blit final;
  };
  // The frames keep their target and move the source over the surface. Effect 18 reads from x =
  // 30, 60 and so on to 300, then the final frame jumps to 400, where the new picture starts.
  // Effect 19 runs the other way, from 370 down to 100 and then 0. Effects 16 and 17 do the same
  // in height.
  const Case cases[] = {
      {16, 20, {}, [](int p) { return Blit{100, 60, 400, 240, 0, 240 - p}; }, {100, 60, 400, 240, 0, 0}},
      {17, 20, {}, [](int p) { return Blit{100, 60, 400, 240, 0, p}; }, {100, 60, 400, 240, 0, 240}},
      {18, 30, {{0, 0, 400, 240, 100, 60}, {400, 0, 400, 240, 5, 7}},
       [](int p) { return Blit{100, 60, 400, 240, p, 0}; }, {100, 60, 400, 240, 400, 0}},
      {19, 30, {{400, 0, 400, 240, 100, 60}, {0, 0, 400, 240, 5, 7}},
       [](int p) { return Blit{100, 60, 400, 240, 400 - p, 0}; }, {100, 60, 400, 240, 0, 0}},
  };
  Picture next(0x123456);
  m_wnd->SetTransitionDoneMsg(kDone);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "effect " << c.effect);
    m_skin.Take();
    m_wnd->StartPushTransition(&next.dc, 100, 60, 400, 240, c.stepSize, 10, 30, c.effect, 5, 7);
    EXPECT_EQ(m_wnd->IsTransitionRunning(), 1);
    ASSERT_TRUE(AdvanceUntil([&] { return m_wnd->IsTransitionRunning() == 0; }));
    m_wnd->StopPushTransition();  // nothing runs: only reaps the worker
    Blits want = c.fill;
    for (int i = 1; i <= 10; ++i) want.push_back(c.frame(i * c.stepSize));
    want.push_back(c.final);
    EXPECT_EQ(m_skin.Take(), want);
    // The screen's (100, 60) must show the picture's (5, 7), the origin given to the push.
    EXPECT_EQ(Mismatches(next, 100, 60, 400, 240, 5, 7), 0);
    EXPECT_EQ(DoneMessages(), std::vector<UINT>{kDone});
  }
}

TEST_F(TransitionTest, StoppingAPushMidwayFreesTheLockAndShowsTheNewPicture) {
  Picture next(0x0F0F0F), after(0x707070);
  m_wnd->SetTransitionDoneMsg(kDone);
  for (UINT effect : {16u, 18u}) {
    SCOPED_TRACE(testing::Message() << "effect " << effect);
    m_skin.Take();
    m_wnd->StartPushTransition(&next.dc, 0, 0, 800, 480, 40, 10, 30, effect, 0, 0);
    // Two fills (or none) and three frames, then stop while the worker sleeps.
    const size_t fills = effect == 18 ? 2 : 0;
    // Counting blits finds the middle of the push without relying on exact times. The worker has
    // 10 frames to make, so three leave plenty to interrupt.
    ASSERT_TRUE(AdvanceUntil([&] { return m_skin.Count() >= fills + 3; }));
    // Nobody moves the clock during this call, so the stop can't rely on the worker's sleep
    // running out.
    m_wnd->StopPushTransition();
    EXPECT_EQ(m_wnd->IsTransitionRunning(), 0);
    EXPECT_EQ(Mismatches(next, 0, 0, 800, 480), 0);
    EXPECT_TRUE(DoneMessages().empty()) << "a stopped push reports nothing";
    m_wnd->StopPushTransition();  // again: nothing runs, nothing changes
    // Drops the blits up to the stop, so that the count below belongs to the next transition
    // alone.
    m_skin.Take();
    EXPECT_EQ(Mismatches(next, 0, 0, 800, 480), 0);

    // The lock is free: another thread draws a whole transition at once.
    RunAdvancing([&] {
      HDC hdc = GetDC(m_wnd->GetSafeHwnd());
      CDC client;
      client.Attach(hdc);
      m_wnd->RunTransition(&client, &after.dc, 0, 0, 0, 800, 480, 5, 10);
      client.Detach();
      ReleaseDC(m_wnd->GetSafeHwnd(), hdc);
    });
    // Five steps of effect 0 with one blit each, and the final blit.
    EXPECT_EQ(m_skin.Take().size(), 6u);
    EXPECT_EQ(Mismatches(after, 0, 0, 800, 480), 0);
  }
  // And a new push after a stop runs to its end.
  m_wnd->StartPushTransition(&next.dc, 0, 0, 800, 480, 80, 10, 30, 19, 0, 0);
  // Ten steps of 80 cover the full 800, so here the scroll itself arrives and the final frame
  // repeats it.
  ASSERT_TRUE(AdvanceUntil([&] { return m_wnd->IsTransitionRunning() == 0; }));
  EXPECT_EQ(Mismatches(next, 0, 0, 800, 480), 0);
  EXPECT_EQ(DoneMessages(), std::vector<UINT>{kDone});
}

TEST_F(TransitionTest, DestroyingTheWindowDuringAPushJoinsItsWorker) {
  Picture next(3);
  m_wnd->StartPushTransition(&next.dc, 0, 0, 800, 480, 40, 10, 30, 17, 0, 0);
  ASSERT_TRUE(AdvanceUntil([&] { return m_skin.Count() >= 1; }));
  m_wnd.reset();  // must not leave a worker drawing into a freed window
  // No sleeper is left on the clock once the window is gone, which would not hold if the worker
  // were still between two frames.
  EXPECT_EQ(platform::clock::NextDeadline(), UINT64_MAX);
}

}  // namespace

namespace {

// Effects 12 to 15 scale by the rectangle's proportions. H / 2 is 0 for both heights, and H itself
// is 0 for the first.
TEST_F(TransitionTest, ThinOrEmptyRectanglesDoNotDivideByZero) {
  Picture next(9);
  for (UINT h : {0u, 1u})
    for (UINT effect = 12; effect <= 15; ++effect) {
      SCOPED_TRACE(testing::Message() << "effect " << effect << " h " << h);
      m_skin.Take();
      RunAdvancing([&] {
        HDC hdc = GetDC(m_wnd->GetSafeHwnd());
        CDC client;
        client.Attach(hdc);
        m_wnd->RunTransition(&client, &next.dc, effect, 10, 10, 50, h, 4, 10);
        client.Detach();
        ReleaseDC(m_wnd->GetSafeHwnd(), hdc);
      });
      // Looks at the last blit alone: Expected can't work out the steps for such heights. The
      // final blit is made even when the rectangle is empty.
      EXPECT_EQ(m_skin.Take().back(), (Blit{10, 10, 50, int(h), 0, 0}));
      EXPECT_EQ(Mismatches(next, 10, 10, 50, int(h)), 0);
    }
}

TEST_F(TransitionTest, APushWithoutAPictureStillEndsAndReports) {
  m_wnd->SetTransitionDoneMsg(kDone);
  // Two reasons to draw nothing: effect 16 without a source picture, and effect 21, past the
  // cross-fade's 20, with a valid one. Both must still clear the running state and post the done
  // message, or a caller waiting for it would be stuck.
  for (UINT effect : {16u, 21u}) {
    m_skin.Take();
    m_wnd->StartPushTransition(effect == 16 ? nullptr : &m_probe.dc, 0, 0, 800, 480, 40, 10, 30, effect, 0, 0);
    ASSERT_TRUE(AdvanceUntil([&] { return m_wnd->IsTransitionRunning() == 0; }));
    m_wnd->StopPushTransition();
    EXPECT_TRUE(m_skin.Take().empty()) << "effect " << effect;
    EXPECT_EQ(DoneMessages(), std::vector<UINT>{kDone});
  }
}

}  // namespace

namespace {

// The cross-fade push: run whole it ends on the new picture; a stop ends it at once, with no
// step left to sleep through (the clock is not moved while the stop waits for the worker).
TEST_F(TransitionTest, ACrossFadePushEndsOnTheNewPictureAndStopsAtOnce) {
  Picture next(0x3C3C3C);
  m_wnd->SetTransitionDoneMsg(kDone);
  m_wnd->StartPushTransition(&next.dc, 100, 60, 200, 120, 0, 10, 30, 20, 0, 0);
  ASSERT_TRUE(AdvanceUntil([&] { return m_wnd->IsTransitionRunning() == 0; }));
  m_wnd->StopPushTransition();
  EXPECT_EQ(Mismatches(next, 100, 60, 200, 120), 0) << "the last frame is the new picture whole";
  EXPECT_EQ(DoneMessages(), std::vector<UINT>{kDone});

  Picture other(0x606060);
  const uint64_t started = platform::clock::NowMs();
  m_wnd->StartPushTransition(&other.dc, 100, 60, 200, 120, 0, 10, 30, 20, 0, 0);
  // 90 ms is three of the ten 30 ms steps, so the fade has begun and is far from its end.
  ASSERT_TRUE(AdvanceUntil([&] { return platform::clock::NowMs() - started >= 90; }));
  EXPECT_EQ(m_wnd->IsTransitionRunning(), 1);
  EXPECT_NE(Mismatches(other, 100, 60, 200, 120), 0) << "caught midway";
  const uint64_t stopAt = platform::clock::NowMs();
  // The stop runs on another thread so that this one can give up on it after ten real seconds
  // instead of hanging along with it.
  auto stop = std::async(std::launch::async, [&] { m_wnd->StopPushTransition(); });
  const bool promptly = stop.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(promptly) << "the stop waited for the fade's remaining steps";
  // After a failure, moves virtual time on so that the stop can return and get() does not block.
  if (!promptly) AdvanceUntil([&] { return stop.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  stop.get();
  // An unmoved clock shows that the stop ended the fade without any sleep running out.
  EXPECT_EQ(platform::clock::NowMs(), stopAt);
  EXPECT_EQ(m_wnd->IsTransitionRunning(), 0);
  EXPECT_EQ(Mismatches(other, 100, 60, 200, 120), 0);
  EXPECT_TRUE(DoneMessages().empty()) << "a stopped push reports nothing";
}

}  // namespace
