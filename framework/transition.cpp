// Screen transitions: the twenty stepped effects drawn on the caller's thread, and the threaded push.
#include <cstdio>

#include "framework/effects.h"
#include "framework/window.h"

namespace {

// The threaded push's parameters: one set for the program, so one push runs at a time.
struct PushParams {
  // Borrowed: the worker reads from it, and StopPushTransition does once more after the join, so
  // the caller keeps this DC alive until the push has ended.
  CDC* src = nullptr;
  RECT rect{};
  int stepSize = 0, stepCount = 0;
  UINT delay = 0, effect = 0;
  int srcX = 0, srcY = 0;
};
PushParams g_push;
CUL2DWindow* g_pushOwner = nullptr;  // the window whose worker uses g_push

const char* const kTransitionLog[TRANSITION_RECTANGLE_IN + 1] = {
    "\n\nSLIDE LEFT RIGHT:%d\n\n",        "\n\nSLIDE RIGHT LEFT:%d\n\n",
    "\n\nBILLBOARD MOVING FROM LEFT:%d\n\n", "\n\nBILLBOARD MOVING FROM RIGHT:%d\n\n",
    "\n\nSLIDE CLOSE HORIZONTAL:%d\n\n",  "\n\nSLIDE OPEN HORIZONTAL:%d\n\n",
    "\n\nSLIDE CLOSE VERTICAL:%d\n\n",    "\n\nSLIDE OPEN VERTICAL:%d\n\n",
    "\n\nSLIDE CONNER UPPER RIGHT:%d\n\n", "\n\nSLIDE CONNER BOTTOM RIGHT:%d\n\n",
    "\n\nDOUBLE PUSH RIGHT LEFT:%d\n\n",  "\n\nDOUBLE PUSH LEFT RIGHT:%d\n\n",
    "\n\nSLIDE OPEN CONNER:%d\n\n",       "\n\nSLIDE CLOSE CONNER:%d\n\n",
    "\n\nRECTANGLE OUT:%d\n\n",           "\n\nRECTANGLE IN:%d\n\n",
};

// Rounds up, for b above zero: 800 over 30 steps gives 829 / 30 = 27, where plain division gives
// 26 and would stop 20 pixels short.
UINT CeilDiv(UINT a, UINT b) { return (a + b - 1) / b; }
// A zero divisor (an empty rectangle) gives 0 instead of a crash.
UINT SafeDiv(UINT a, UINT b) { return b ? a / b : 0; }

}  // namespace

// Runs on the calling thread and returns after the last step, about steps times delay
// milliseconds: the defaults of 10 and 30 take some 300. Each step widens the shown part of src by
// a fixed increment, and a last full blit completes the picture, so rounding losses in the
// increments do not stay on screen.
void CUL2DWindow::RunTransition(CDC* dest, CDC* src, UINT effect, int x, int y, UINT w, UINT h, UINT steps,
                                UINT delay) {
  if (delay == 0) delay = 30;
  if (steps == 0) steps = 10;
  m_runStop = false;
  if (effect >= TRANSITION_COUNT || !dest || !src) return;
  auto blit = [&](int dx, int dy, int bw, int bh, int sx, int sy) {
    if (m_drawer)
      m_drawer->BlitDC(dest, dx, dy, bw, bh, src, sx, sy, SRCCOPY, 0);
    else
      BitBlt(dest->m_hDC, dx, dy, bw, bh, src->m_hDC, sx, sy, SRCCOPY);
  };
  const DWORD started = effect <= TRANSITION_RECTANGLE_IN ? GetTickCount() : 0;
  const int W = int(w), H = int(h), hw = int(w / 2), hh = int(h / 2), qw = int(w / 4);
  // Distance added per step, rounded down except for the first two slides. With h = 480 and 7
  // steps the vertical slides get 240 / 7 = 34 and reach 238 of 240; with more steps than pixels
  // to cover it is 0, and the picture appears at the final blit.
  UINT increment = 0;
  switch (effect) {
    case TRANSITION_SLIDE_LEFT_RIGHT:
    case TRANSITION_SLIDE_RIGHT_LEFT: increment = CeilDiv(w, steps); break;
    case TRANSITION_BILLBOARD_FROM_LEFT:
    case TRANSITION_BILLBOARD_FROM_RIGHT: increment = (w / 4) / steps; break;
    case TRANSITION_SLIDE_CLOSE_HORIZONTAL:
    case TRANSITION_SLIDE_OPEN_HORIZONTAL: increment = (w / 2) / steps; break;
    case TRANSITION_SLIDE_CORNER_UPPER_RIGHT:
    case TRANSITION_SLIDE_CORNER_BOTTOM_RIGHT:
    case TRANSITION_VSCROLL_SOURCE:
    case TRANSITION_VSLIDE_TARGET: increment = h / steps; break;
    case TRANSITION_DOUBLE_PUSH_RIGHT_LEFT:
    case TRANSITION_DOUBLE_PUSH_LEFT_RIGHT:
    case TRANSITION_HSLIDE_TARGET:
    case TRANSITION_HSCROLL_SOURCE: increment = w / steps; break;
    default: increment = (h / 2) / steps; break;  // the vertical slides, corners and rectangles
  }
  UINT du = 0;
  for (UINT i = 1; i <= steps; ++i) {
    Lock();
    du += increment;
    // Rounding up can pass the edge (30 steps of 27 make 810), so the last step is set to the
    // exact width.
    if (effect <= TRANSITION_SLIDE_RIGHT_LEFT && i == steps) du = w;
    const int d = int(du);
    switch (effect) {
      case TRANSITION_SLIDE_LEFT_RIGHT: blit(x, y, W, H, W - d, 0); break;
      case TRANSITION_SLIDE_RIGHT_LEFT: blit(x + W - d, y, W, H, 0, 0); break;
      case TRANSITION_BILLBOARD_FROM_LEFT:
        for (int k = 0; k < 4; ++k) blit(x + k * qw, y, d, H, k * qw, 0);
        break;
      // Here the strips end at 200, 400, 600 and 800, the quarters of a picture 800 wide, and grow
      // to the left from there; they do not follow w.
      case TRANSITION_BILLBOARD_FROM_RIGHT:
        for (int k = 1; k <= 4; ++k) blit(x + 200 * k - d, y, d, H, 200 * k - d, 0);
        break;
      // The two halves enter from the outer edges with their inner edges leading, and meet in the
      // middle when d reaches hw.
      case TRANSITION_SLIDE_CLOSE_HORIZONTAL:
        blit(x, y, d, H, hw - d, 0);
        blit(x + W - d, y, d, H, hw, 0);
        break;
      case TRANSITION_SLIDE_OPEN_HORIZONTAL:
        blit(x + hw - d, y, d, H, hw - d, 0);
        blit(x + hw, y, d, H, hw, 0);
        break;
      case TRANSITION_SLIDE_CLOSE_VERTICAL:
        blit(x, y, W, d, 0, hh - d);
        blit(x, y + H - d, W, hh, 0, H - d);
        break;
      case TRANSITION_SLIDE_OPEN_VERTICAL:
        blit(x, y + hh - d, W, d, 0, hh - d);
        blit(x, y + hh, W, d, 0, hh);
        break;
      case TRANSITION_SLIDE_CORNER_UPPER_RIGHT: blit(x, y, W, H, int((h - du) * 800 / 381), H - d); break;
      case TRANSITION_SLIDE_CORNER_BOTTOM_RIGHT: blit(x + int((h - du) * 800 / 381), y + H - d, W, H, 0, 0); break;
      case TRANSITION_DOUBLE_PUSH_RIGHT_LEFT:
        blit(x, y, W, hh, W - d, 0);
        blit(x + W - d, y + hh, W, H, 0, hh);
        break;
      case TRANSITION_DOUBLE_PUSH_LEFT_RIGHT:
        blit(x + W - d, y, W, hh, 0, 0);
        blit(x, y + hh, d, hh, W - d, hh);
        break;
      case TRANSITION_SLIDE_OPEN_CORNER: {
        // Scales d to the width, so that both bands reach the edges at the same step: on 800 x
        // 480, du = 24 gives 24 * 400 / 240 = 40. The corners are covered last.
        const int e = int(SafeDiv(du * (w / 2), h / 2));
        blit(x + hw - e, y, e, H, hw - e, 0);
        blit(x + hw, y, e, H, hw, 0);
        blit(x, y + hh - d, W, d, 0, hh - d);
        blit(x, y + hh, W, d, 0, hh);
        break;
      }
      case TRANSITION_SLIDE_CLOSE_CORNER: {
        const int e = int(SafeDiv(du * (w / 2), h / 2));
        blit(x, y, e, d, 0, 0);
        blit(x + W - e, y, e, d, W - e, 0);
        blit(x, y + H - d, e, d, 0, H - d);
        blit(x + W - e, y + H - d, e, d, W - e, H - d);
        break;
      }
      case TRANSITION_RECTANGLE_OUT: {
        // Half the width of a centred box with the picture's proportions: on 800 x 480, du = 24
        // gives e = 40 and a box of 80 x 48.
        const int e = int(SafeDiv(du * w, h));
        blit(x + hw - e, y + hh - d, 2 * e, 2 * d, hw - e, hh - d);
        break;
      }
      case TRANSITION_RECTANGLE_IN: {
        const int e = int(SafeDiv(du * w, h));
        blit(x, y, e, H, 0, 0);
        blit(x + W - e, y, e, H, W - e, 0);
        blit(x, y, W, d, 0, 0);
        blit(x, y + H - d, W, d, 0, H - d);
        break;
      }
      case TRANSITION_VSCROLL_SOURCE: blit(x, y, W, H, 0, H - d); break;
      // The new picture slides in from the rectangle's bottom (right) edge, inside the rectangle.
      case TRANSITION_VSLIDE_TARGET: blit(x, y + H - d, W, d, 0, 0); break;
      case TRANSITION_HSLIDE_TARGET: blit(x + W - d, y, d, H, 0, 0); break;
      case TRANSITION_HSCROLL_SOURCE: blit(x, y, W, H, W - d, 0); break;
    }
    Unlock();
    // Sleep outside the lock; a stop asked meanwhile ends the steps here.
    Sleep(delay);
    if (m_runStop.exchange(false)) break;
  }
  // Every effect ends on the whole new picture (the vertical and horizontal slides too).
  blit(x, y, W, H, 0, 0);
  if (effect <= TRANSITION_RECTANGLE_IN) printf(kTransitionLog[effect], int(GetTickCount() - started));
}

void CUL2DWindow::DrawTintedScreen(CDC* src, COLORREF col0, COLORREF col1, double percent, CDC* dest, CRect area,
                                   int x, int y) {
  if (src && dest) ::DrawTintedScreen(src->m_hDC, col0, col1, percent, dest->m_hDC, area, x, y);
}

void CUL2DWindow::StartPushTransition(CDC* src, int x, int y, int width, int height, int stepSize, int stepCount,
                                      UINT delay, UINT effect, int srcX, int srcY) {
  // The parameters are shared: the push that uses them ends before they change.
  if (g_pushOwner) g_pushOwner->StopPushTransition();
  JoinPushWorker();
  g_push = PushParams{src, RECT{x, y, x + width, y + height}, stepSize, stepCount, delay, effect, srcX, srcY};
  g_pushOwner = this;
  // Manual reset: once set it stays set, so a stop is seen at whichever wait the worker reaches
  // next.
  m_transitionStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Set before the thread can run; the worker clears it at its end, and setting it later could
  // overwrite that.
  m_transitionRunning = 1;
  // Created suspended so that m_bAutoDelete is off before the worker can finish; otherwise a short
  // push could delete the thread object that JoinPushWorker waits on.
  m_transitionWorker = AfxBeginThread(&CUL2DWindow::PushTransitionThreadProc, this, THREAD_PRIORITY_NORMAL, 0,
                                      CREATE_SUSPENDED);
  if (!m_transitionWorker) {
    m_transitionRunning = 0;
    return;
  }
  m_transitionWorker->m_bAutoDelete = FALSE;  // kept to be joined
  m_transitionWorker->ResumeThread();
}

UINT CUL2DWindow::PushTransitionThreadProc(LPVOID window) {
  static_cast<CUL2DWindow*>(window)->RunPushTransition();
  return 1;
}

void CUL2DWindow::RunPushTransition() {
  const PushParams params = g_push;
  bool stopped = false;
  auto stopRequested = [&] { return WaitForSingleObject(m_transitionStop, 0) == WAIT_OBJECT_0; };
  if (params.src && m_hWnd) {
    if (HDC hdc = ::GetDC(m_hWnd)) {
      {
        // A CDC deletes the handle it still holds when destroyed, but one from GetDC must go to
        // ReleaseDC, hence the Detach and the inner block.
        CDC client;
        client.Attach(hdc);
        const int x = params.rect.left, y = params.rect.top;
        const int w = params.rect.right - x, h = params.rect.bottom - y;
        const UINT effect = params.effect;
        CUL2DMemDC mem;
        // Room for two pictures in the direction of travel: for 800 x 480, effect 18 gets 1600 x
        // 480 and effect 16 gets 800 x 960.
        mem.Create(client, effect == 18 || effect == 19 ? 2 * w : w, effect == 16 || effect == 17 ? 2 * h : h);
        auto toMem = [&](int mx, int my, CDC* from, int fx, int fy) {
          if (effect <= 17)
            BitBlt(mem.m_hDC, mx, my, w, h, from->m_hDC, fx, fy, SRCCOPY);
          else if (m_drawer)
            m_drawer->BlitDC(&mem, mx, my, w, h, from, fx, fy, SRCCOPY, 0);
        };
        auto frame = [&](int fx, int fy) {
          if (m_drawer) m_drawer->BlitDC(&client, x, y, w, h, &mem, fx, fy, SRCCOPY, 0);
        };
        if (effect >= 16 && effect <= 19) {
          // Old picture and new side by side; each frame is a window onto them.
          POINT oldAt{0, 0}, newAt{0, 0};
          // With 16 and 19 the new picture lies first and the view moves back to it; with 17 and
          // 18 it lies second and the view moves forward.
          if (effect == 16) oldAt = {0, h};
          if (effect == 17) newAt = {0, h};
          if (effect == 18) newAt = {w, 0};
          if (effect == 19) oldAt = {w, 0};
          // The old picture is taken from the screen itself, so it must still be showing when the
          // worker gets here.
          toMem(oldAt.x, oldAt.y, &client, x, y);
          toMem(newAt.x, newAt.y, params.src, params.srcX, params.srcY);
          float p = 0;
          for (int i = 1; i <= params.stepCount; ++i) {
            if (stopRequested()) {
              stopped = true;
              break;
            }
            Lock();
            p += float(params.stepSize);
            const int at = int(p);
            if (effect == 16) frame(0, h - at);
            if (effect == 17) frame(0, at);
            if (effect == 18) frame(at, 0);
            if (effect == 19) frame(w - at, 0);
            Unlock();
            // The pause is outside the lock, and a stop cuts it short.
            if (WaitForSingleObject(m_transitionStop, params.delay) == WAIT_OBJECT_0) {
              stopped = true;
              break;
            }
          }
          // Closes the gap when the steps fall short: 7 steps of 100 stop at 700 of 800.
          if (!stopped) frame(newAt.x, newAt.y);
        } else if (effect == 20) {
          // The stop event cuts the fade short between steps, as it does the scrolls.
          stopped = BlendDC2(hdc, x, y, w, h, params.src->m_hDC, 0, 0, params.stepCount, params.delay,
                             m_transitionStop) != 0;
          // The blend's top level keeps a trace of the old picture, so the new one is drawn whole last.
          if (!stopped && m_drawer) m_drawer->BlitDC(&client, x, y, w, h, params.src, 0, 0, SRCCOPY, 0);
        }
        mem.Release();
        client.Detach();
      }
      ::ReleaseDC(m_hWnd, hdc);
    }
  }
  if (stopped) return;  // StopPushTransition finishes the picture and says nothing
  // Cleared before the post, so the window accepts touches again by the time the parent handles
  // the message.
  m_transitionRunning = 0;
  // UINT(-1) means no message is wanted. Posting does not wait for the parent, whose thread may
  // itself be waiting in JoinPushWorker.
  if (m_transitionDoneId != UINT(-1)) ::PostMessageW(::GetParent(m_hWnd), m_transitionDoneId, 0, 0);
}

// Ends the worker without drawing or touching m_transitionRunning, and may be called when there is
// none. g_push stays filled, because StopPushTransition still reads it afterwards.
void CUL2DWindow::JoinPushWorker() {
  if (m_transitionWorker) {
    SetEvent(m_transitionStop);
    // The worker takes Lock() for each scroll frame, so a caller that holds it here could wait for
    // ever.
    WaitForSingleObject(m_transitionWorker->m_hThread, INFINITE);
    delete m_transitionWorker;
    m_transitionWorker = nullptr;
  }
  if (m_transitionStop) {
    CloseHandle(m_transitionStop);
    m_transitionStop = nullptr;
  }
  if (g_pushOwner == this) g_pushOwner = nullptr;
}

// RunTransition keeps its own thread busy, so the stop comes from another one; the flag is seen
// when the current sleep is over.
void CUL2DWindow::StopTransition() { m_runStop = true; }

void CUL2DWindow::StopPushTransition() {
  const bool running = m_transitionRunning != 0;
  JoinPushWorker();
  if (!running) return;
  m_transitionRunning = 0;
  // The worker is gone, so g_push can be read here, and it is still this window's set:
  // StartPushTransition stops the owner before it changes the parameters.
  if (g_push.src && m_hWnd) {
    const int w = g_push.rect.right - g_push.rect.left, h = g_push.rect.bottom - g_push.rect.top;
    if (HDC hdc = ::GetDC(m_hWnd)) {
      CDC client;
      client.Attach(hdc);
      if (m_drawer)
        m_drawer->BlitDC(&client, g_push.rect.left, g_push.rect.top, w, h, g_push.src, g_push.srcX, g_push.srcY,
                         SRCCOPY, 0);
      client.Detach();
      ::ReleaseDC(m_hWnd, hdc);
    }
  }
}
