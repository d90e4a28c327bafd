// The up-down control: two arrows that step a position within a range, held
// arrows repeating with the acceleration table; a buddy window shows the
// position when UDS_SETBUDDYINT is set. The parent hears UDN_DELTAPOS (and may
// refuse the step) and then WM_VSCROLL or WM_HSCROLL with SB_THUMBPOSITION.
#include <algorithm>
#include <vector>

#include "controls_private.h"
#include "kernel/clock.h"
#include "kernel/strings.h"
#include "kernel/text.h"
#include "user/timers.h"

namespace platform::user::controls {

namespace {

// Runs two controls as window procedures, the up-down and the progress bar, each keeping its
// values in a per-window state record that its procedure fetches for every message. A press on an
// up-down arrow steps once at once, then a timer repeats the step until the button comes up. The
// buddy's text is read back before a step, so a number typed there is the starting point, and the
// new position is written to it afterwards. The progress bar takes no input: messages that change
// its look invalidate the window, and painting works the bar out anew from range and position.
constexpr UINT_PTR kRepeatTimer = 1;

struct UpDownState {
  int low = 0, high = 100, pos = 0;
  HWND buddy = nullptr;
  // Each entry is a holding time in seconds and the step used from then on. Step takes the last
  // entry that fits, so the times must rise.
  std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
  int base = 10;
  int held = 0;  // +1 up or right, -1 down or left, 0 none
  // Set at the press, before the first Step, which measures the holding time from it.
  uint64_t heldSince = 0;
};
States<UpDownState> g_states;

bool Horizontal(HWND h) { return (Style(h) & UDS_HORZ) != 0; }

void ShowInBuddy(HWND h, UpDownState& st) {
  if (!st.buddy || !(Style(h) & UDS_SETBUDDYINT)) return;
  WCHAR buf[24];
  if (st.base == 16) swprintf(buf, 24, u"0x%04X", static_cast<unsigned>(st.pos));
  else swprintf(buf, 24, u"%d", st.pos);
  SetWindowTextW(st.buddy, buf);
}

// The position the buddy's text gives, when it holds a number.
bool ReadBuddy(HWND h, UpDownState& st) {
  // With no buddy to read, the stored position stands and counts as valid.
  if (!st.buddy || !(Style(h) & UDS_SETBUDDYINT)) return true;
  std::u16string t = Text(st.buddy);
  // Thousands separators are dropped, so 1,234 reads as 1234.
  t.erase(std::remove(t.begin(), t.end(), u','), t.end());
  if (t.empty()) return false;
  WCHAR* end = nullptr;
  LONG v = wcstol(t.c_str(), &end, st.base == 16 ? 16 : 10);
  // Anything left after the number refuses the whole text, and st.pos keeps its value. Base 16
  // accepts the 0x prefix that ShowInBuddy writes.
  if (!end || *end) return false;
  int lo = std::min(st.low, st.high), hi = std::max(st.low, st.high);
  if (v < lo || v > hi) return false;
  st.pos = static_cast<int>(v);
  return true;
}

void Step(HWND h, UpDownState& st, int dir) {
  // The result is not needed: text without a usable number leaves the last position, and the step
  // starts from there.
  ReadBuddy(h, st);
  uint64_t heldMs = clock::NowMs() - st.heldSince;
  UINT inc = 1;
  // With the default table, an arrow held for 3 seconds passes the entries at 0 and 2000 ms but
  // not the one at 5000, so the step is 5.
  for (const UDACCEL& a : st.accel)
    if (static_cast<uint64_t>(a.nSec) * 1000 <= heldMs) inc = a.nInc;
  // A range given high to low turns the arrows round.
  int sign = st.low <= st.high ? 1 : -1;
  int delta = dir * sign * static_cast<int>(inc);
  NMUPDOWN nm{{h, static_cast<UINT_PTR>(GetDlgCtrlID(h)), UDN_DELTAPOS}, st.pos, delta};
  HWND parent = GetParent(h);
  if (parent && SendMessageW(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm))) return;
  // Read back from the structure, because the parent may have put another step there.
  delta = nm.iDelta;
  int lo = std::min(st.low, st.high), hi = std::max(st.low, st.high);
  // Added in 64 bits, so a position near the limit of int plus a large step cannot overflow before
  // it is held to the range.
  long long next = static_cast<long long>(st.pos) + delta;
  // Wrapping lands on the far end and drops the remainder: in 0 to 100, a step of 5 from 98 gives
  // 0 with UDS_WRAP and 100 without it.
  if (next > hi) next = (Style(h) & UDS_WRAP) ? lo : hi;
  if (next < lo) next = (Style(h) & UDS_WRAP) ? hi : lo;
  // At an end of the range without wrapping nothing changes, so the parent gets no scroll message.
  if (next == st.pos) return;
  st.pos = static_cast<int>(next);
  ShowInBuddy(h, st);
  InvalidateRect(h, nullptr, TRUE);
  if (parent)
    SendMessageW(parent, Horizontal(h) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, st.pos & 0xFFFF),
                 reinterpret_cast<LPARAM>(h));
}

// +1 for the arrow that raises the position, -1 for the other.
int ArrowAt(HWND h, POINT p) {
  RECT r;
  GetClientRect(h, &r);
  if (Horizontal(h)) return p.x >= (r.right - r.left) / 2 ? 1 : -1;
  return p.y < (r.bottom - r.top) / 2 ? 1 : -1;
}

void Attach(HWND h, UpDownState& st) {
  DWORD style = Style(h);
  if (!st.buddy || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  // Beside the buddy, at its height; the buddy gives up the room.
  RECT b;
  GetWindowRect(st.buddy, &b);
  HWND parent = GetParent(h);
  POINT tl{b.left, b.top};
  // GetWindowRect gives screen coordinates, while MoveWindow places a child in its parent's client
  // coordinates.
  ScreenToClient(parent, &tl);
  RECT mine;
  GetClientRect(h, &mine);
  int w = mine.right - mine.left, bh = b.bottom - b.top, bw = b.right - b.left;
  // A buddy at x 10, 100 wide, beside an up-down 16 wide, becomes 84 wide and the up-down goes to
  // x 94. With both alignment styles set, the right one wins.
  if (style & UDS_ALIGNRIGHT) {
    MoveWindow(st.buddy, tl.x, tl.y, bw - w, bh, TRUE);
    MoveWindow(h, tl.x + bw - w, tl.y, w, bh, TRUE);
  } else {
    MoveWindow(st.buddy, tl.x + w, tl.y, bw - w, bh, TRUE);
    MoveWindow(h, tl.x, tl.y, w, bh, TRUE);
  }
}

void Arrow(HDC dc, const RECT& r, bool horizontal, bool raise) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Four lines of 1, 3, 5 and 7 pixels make the triangle. The raising arrow starts at its tip at
  // cy - 2 and widens downwards; the lowering one starts at cy + 1 and widens upwards.
  for (int i = 0; i < 4; ++i) {
    RECT line;
    if (!horizontal) {
      int y = raise ? cy - 2 + i : cy + 1 - i;
      line = {cx - i, y, cx + i + 1, y + 1};
    } else {
      int x = raise ? cx + 1 - i : cx - 2 + i;
      line = {x, cy - i, x + 1, cy + i + 1};
    }
    FillSolid(dc, line, kControlText);
  }
}

void PaintUpDown(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  auto st = g_states.Get(h);
  RECT r;
  GetClientRect(h, &r);
  bool horz = Horizontal(h);
  RECT a = r, b = r;  // a raises, b lowers
  if (horz) {
    b.right = a.left = (r.left + r.right) / 2;
  } else {
    a.bottom = b.top = (r.top + r.bottom) / 2;
  }
  for (int i = 0; i < 2; ++i) {
    const RECT& part = i == 0 ? a : b;
    bool pressed = st->held == (i == 0 ? 1 : -1);
    FillSolid(dc, part, kControlFace);
    DrawEdge3D(dc, part, pressed, 1);
    Arrow(dc, part, horz, i == 0);
  }
  EndPaint(h, &ps);
}

}  // namespace

LRESULT CALLBACK UpDownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto st = g_states.Get(h);
  switch (msg) {
    case WM_CREATE: {
      if (Style(h) & UDS_AUTOBUDDY) {
        // The buddy is the item just before this one in the parent's order, so it must be there
        // before the up-down is created. A first item gets none.
        std::vector<HWND> items = ItemsInOrder(GetParent(h));
        auto it = std::find(items.begin(), items.end(), h);
        if (it != items.end() && it != items.begin()) st->buddy = *(it - 1);
      }
      Attach(h, *st);
      ShowInBuddy(h, *st);
      return 0;
    }
    case WM_PAINT:
      PaintUpDown(h);
      return 0;
    case WM_ERASEBKGND:
      // PaintUpDown fills both halves completely, so erasing first would only flicker.
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(h)) return 0;
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      st->held = ArrowAt(h, p);
      st->heldSince = clock::NowMs();
      // With the capture, the button-up arrives here even when the mouse has left the control, and
      // the repeat stops.
      SetCapture(h);
      Step(h, *st, st->held);
      SetTimer(h, kRepeatTimer, kUpDownRepeatDelayMs, nullptr);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_TIMER:
      if (wp == kRepeatTimer && st->held) {
        // The first tick came after kUpDownRepeatDelayMs; setting the same timer id again replaces
        // that delay with the repeat interval.
        SetTimer(h, kRepeatTimer, kUpDownRepeatMs, nullptr);
        Step(h, *st, st->held);
      }
      return 0;
    case WM_LBUTTONUP:
      if (st->held) {
        // Cleared first, so a timer message already on its way finds nothing held and makes no
        // step.
        st->held = 0;
        KillTimer(h, kRepeatTimer);
        if (GetCapture() == h) ReleaseCapture();
        InvalidateRect(h, nullptr, TRUE);
        if (HWND parent = GetParent(h))
          SendMessageW(parent, Horizontal(h) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, st->pos & 0xFFFF),
                       reinterpret_cast<LPARAM>(h));
      }
      return 0;
    case UDM_SETRANGE:
      // The low word is the upper end and the high word the lower one, both signed: MAKELONG(100,
      // 0) sets 0 to 100.
      st->high = static_cast<short>(LOWORD(lp));
      st->low = static_cast<short>(HIWORD(lp));
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(st->high), static_cast<WORD>(st->low));
    case UDM_SETRANGE32:
      st->low = static_cast<int>(static_cast<INT_PTR>(wp));
      st->high = static_cast<int>(lp);
      return 0;
    case UDM_GETRANGE32:
      if (wp) *reinterpret_cast<int*>(wp) = st->low;
      if (lp) *reinterpret_cast<int*>(lp) = st->high;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int old = st->pos;
      int v = msg == UDM_SETPOS ? static_cast<short>(LOWORD(lp)) : static_cast<int>(lp);
      // std::clamp needs its bounds in order, and the range may be given high to low.
      st->pos = std::clamp(v, std::min(st->low, st->high), std::max(st->low, st->high));
      ShowInBuddy(h, *st);
      InvalidateRect(h, nullptr, TRUE);
      return msg == UDM_SETPOS ? static_cast<LRESULT>(static_cast<WORD>(old)) : old;
    }
    case UDM_GETPOS: {
      bool ok = ReadBuddy(h, *st);
      // The high word is 1 when the buddy's text is no number in the range; the low word is then
      // the last good position.
      return MAKELONG(static_cast<WORD>(st->pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
      bool ok = ReadBuddy(h, *st);
      if (lp) *reinterpret_cast<BOOL*>(lp) = ok ? FALSE : TRUE;
      return st->pos;
    }
    case UDM_SETBUDDY: {
      HWND old = st->buddy;
      st->buddy = reinterpret_cast<HWND>(wp);
      Attach(h, *st);
      ShowInBuddy(h, *st);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(st->buddy);
    case UDM_SETACCEL: {
      if (!wp || !lp) return FALSE;
      auto* a = reinterpret_cast<const UDACCEL*>(lp);
      st->accel.assign(a, a + wp);
      return TRUE;
    }
    case UDM_GETACCEL: {
      size_t n = std::min<size_t>(wp, st->accel.size());
      if (lp) std::copy(st->accel.begin(), st->accel.begin() + static_cast<long>(n), reinterpret_cast<UDACCEL*>(lp));
      // Gives the size of the whole table, not the number copied, so a call with a count of 0
      // tells how much room is needed.
      return static_cast<LRESULT>(st->accel.size());
    }
    case UDM_SETBASE: {
      int old = st->base;
      // Another base changes nothing and gives 0, which cannot be mistaken for an earlier base.
      if (wp != 10 && wp != 16) return 0;
      st->base = static_cast<int>(wp);
      ShowInBuddy(h, *st);
      return old;
    }
    case UDM_GETBASE:
      return st->base;
    case WM_NCDESTROY:
      KillTimer(h, kRepeatTimer);
      g_states.Drop(h);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

namespace {

struct ProgressState {
  int low = 0, high = 100, pos = 0, step = 10;
  COLORREF bar = kControlSelection;
};
States<ProgressState> g_progress;

void PaintProgress(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  auto st = g_progress.Get(h);
  RECT r;
  GetClientRect(h, &r);
  FillSolid(dc, r, kControlFace);
  DrawEdge3D(dc, r, true, 1);
  InflateRect(&r, -2, -2);
  bool vertical = (Style(h) & PBS_VERTICAL) != 0;
  int span = std::max(1, st->high - st->low);
  int length = vertical ? r.bottom - r.top : r.right - r.left;
  // Multiplied in 64 bits before dividing, to keep the precision without overflow: a bar 196 long
  // at 25 of 0 to 100 is filled for 49 pixels.
  int filled = static_cast<int>(static_cast<long long>(length) * (std::clamp(st->pos, st->low, st->high) - st->low) / span);
  if (Style(h) & PBS_SMOOTH) {
    RECT f = vertical ? RECT{r.left, r.bottom - filled, r.right, r.bottom} : RECT{r.left, r.top, r.left + filled, r.bottom};
    FillSolid(dc, f, st->bar);
  } else {
    // Blocks, two thirds as long as the bar is thick, two pixels apart.
    int thick = vertical ? r.right - r.left : r.bottom - r.top;
    int block = std::max(2, thick * 2 / 3);
    for (int at = 0; at < filled; at += block + 2) {
      // A block that starts inside the filled length is drawn whole, cut only by the end of the
      // bar. With blocks of 8 and 41 pixels filled, the fifth runs from 40 to 48.
      int len = std::min(block, length - at);
      RECT f = vertical ? RECT{r.left, r.bottom - at - len, r.right, r.bottom - at}
                        : RECT{r.left + at, r.top, r.left + at + len, r.bottom};
      FillSolid(dc, f, st->bar);
    }
  }
  EndPaint(h, &ps);
}

// Holds the value to the range, repaints only on a change and gives the position before, which the
// callers return as the message's answer.
int SetPos(HWND h, ProgressState& st, int v) {
  int old = st.pos;
  st.pos = std::clamp(v, st.low, st.high);
  if (st.pos != old) InvalidateRect(h, nullptr, TRUE);
  return old;
}

}  // namespace

LRESULT CALLBACK ProgressProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto st = g_progress.Get(h);
  switch (msg) {
    case WM_PAINT:
      PaintProgress(h);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      LRESULT old = MAKELONG(static_cast<WORD>(st->low), static_cast<WORD>(st->high));
      if (msg == PBM_SETRANGE) {
        st->low = LOWORD(lp);
        st->high = HIWORD(lp);
      } else {
        st->low = static_cast<int>(static_cast<INT_PTR>(wp));
        st->high = static_cast<int>(lp);
      }
      // Keeps the range at least 1 wide, so that std::clamp gets ordered bounds and painting
      // divides by a real span: 50 to 50 becomes 50 to 51.
      if (st->high <= st->low) st->high = st->low + 1;
      st->pos = std::clamp(st->pos, st->low, st->high);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case PBM_GETRANGE:
      if (lp) *reinterpret_cast<PBRANGE*>(lp) = {st->low, st->high};
      return wp ? st->low : st->high;
    case PBM_SETPOS:
      return SetPos(h, *st, static_cast<int>(static_cast<INT_PTR>(wp)));
    case PBM_DELTAPOS:
      return SetPos(h, *st, st->pos + static_cast<int>(static_cast<INT_PTR>(wp)));
    case PBM_GETPOS:
      return st->pos;
    case PBM_SETSTEP: {
      int old = st->step;
      st->step = static_cast<int>(static_cast<INT_PTR>(wp));
      return old;
    }
    case PBM_STEPIT: {
      // Past the end, the bar starts again from the beginning.
      int next = st->pos + st->step;
      // The overshoot is carried over: in 0 to 100, a step of 10 from 95 gives 5, while from 90 it
      // stops at 100. The next line does the same for negative steps, 5 less 10 giving 95. SetPos
      // clamps whatever still lies outside.
      if (next > st->high) next = st->low + (next - st->high);
      if (next < st->low) next = st->high - (st->low - next);
      return SetPos(h, *st, next);
    }
    case PBM_SETBARCOLOR: {
      COLORREF old = st->bar;
      st->bar = static_cast<COLORREF>(lp);
      InvalidateRect(h, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case WM_NCDESTROY:
      g_progress.Drop(h);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace platform::user::controls
