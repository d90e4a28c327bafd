// Touch and key input: hit testing, the down window, capture, double clicks,
// and the injection interface.
#include <atomic>
#include <cstdlib>

#include "kernel/clock.h"
#include "user/input.h"
#include "user_private.h"

namespace platform::user {

namespace {

// How far a second tap may land from the first and still make a double click.
constexpr int kDoubleClickDistance = 8;

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Lock held: the topmost visible, enabled window under a point in the
// parent's client coordinates; a disabled child lets the touch reach what lies below.
Window* HitInLocked(const std::vector<HWND>& siblings, POINT p) {
  for (HWND h : siblings) {
    Window* w = Find(h);
    if (!w || !(w->style & WS_VISIBLE) || !Contains(w->rect, p)) continue;
    // A group box only frames the controls inside it: touches pass through.
    if (w->parent && (w->style & 0xF) == 0x7 && Lower(w->cls->name) == u"button") continue;
    if (w->style & WS_DISABLED) {
      if (!w->parent) return nullptr;  // a disabled top-level window takes and drops the touch
      continue;
    }
    POINT inner{p.x - w->rect.left - w->nc.left, p.y - w->rect.top - w->nc.top};
    if (Window* c = HitInLocked(w->children, inner)) return c;
    return w;
  }
  return nullptr;
}

// Lock held: whether a screen point lies in the window's client area (not its frame).
bool InClientLocked(const Window& w, POINT screen) {
  POINT o = ClientOrigin(w);
  return Contains(ClientRectOf(w), POINT{screen.x - o.x, screen.y - o.y});
}

void PostInputLocked(Window& w, UINT msg, WPARAM wp, POINT screen) {
  if (!w.threadId) return;
  POINT o = ClientOrigin(w);
  MSG m{w.hwnd, msg, wp, MAKELPARAM(screen.x - o.x, screen.y - o.y), static_cast<DWORD>(clock::NowMs()), screen};
  QueueOf(w.threadId).input.push_back(m);
  Notify();
}

// Constant-initialised, so a router set during static start-up is never lost.
constinit std::atomic<TouchRouter> g_touchRouter{nullptr};

}  // namespace

void SetTouchRouter(TouchRouter router) { g_touchRouter.store(router); }

void InjectTouch(TouchKind kind, int x, int y) {
  TouchRouter router = g_touchRouter.load();
  if (router && router(kind, x, y)) return;
  InjectTouchHere(kind, x, y);
}

void InjectTouchHere(TouchKind kind, int x, int y) {
  auto lock = Lock();
  UserState& s = State();
  TouchState& t = s.touch;
  POINT pt{x, y};
  uint64_t now = clock::NowMs();
  Window* target = nullptr;
  switch (kind) {
    case TouchKind::Down: {
      target = s.capture ? Find(s.capture) : HitInLocked(s.topLevels, pt);
      // A touch on a dialog's frame or caption is the frame's: nothing is told.
      if (target && !s.capture && !InClientLocked(*target, pt)) target = nullptr;
      t.down = true;
      t.downWindow = target ? target->hwnd : nullptr;
      if (!target) return;
      bool dbl = (target->cls->style & CS_DBLCLKS) && !t.lastWasDouble && t.lastDownWindow == target->hwnd &&
                 now - t.lastDownMs <= GetDoubleClickTime() &&
                 std::abs(x - t.lastDownPt.x) <= kDoubleClickDistance && std::abs(y - t.lastDownPt.y) <= kDoubleClickDistance;
      t.lastWasDouble = dbl;
      t.lastDownWindow = target->hwnd;
      t.lastDownMs = now;
      t.lastDownPt = pt;
      PostInputLocked(*target, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, pt);
      return;
    }
    case TouchKind::Move:
      if (!t.down && !s.capture) return;  // a finger that is not down does not move
      target = Find(s.capture ? s.capture : t.downWindow);
      if (target) PostInputLocked(*target, WM_MOUSEMOVE, t.down ? MK_LBUTTON : 0, pt);
      return;
    case TouchKind::Up:
      if (!t.down) return;
      target = Find(s.capture ? s.capture : t.downWindow);
      t.down = false;
      t.downWindow = nullptr;
      if (target) PostInputLocked(*target, WM_LBUTTONUP, 0, pt);
      return;
  }
}

namespace {

// The keys held down, as injected (left and right modifiers fold into one).
std::atomic<uint8_t> g_keyDown[256];

UINT FoldKey(UINT vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
  }
  return vk & 0xFF;
}

}  // namespace

bool KeyDown(UINT vk) { return g_keyDown[FoldKey(vk)].load() != 0; }

namespace {
// The keys as the messages this thread took so far tell them (GetKeyState).
thread_local uint8_t t_keyState[256];
}  // namespace

void NoteKeyRetrieved(const MSG& m) {
  switch (m.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: t_keyState[FoldKey(static_cast<UINT>(m.wParam))] = 1; break;
    case WM_KEYUP: case WM_SYSKEYUP: t_keyState[FoldKey(static_cast<UINT>(m.wParam))] = 0; break;
  }
}

bool ThreadKeyDown(UINT vk) { return t_keyState[FoldKey(vk)] != 0; }

void InjectKey(UINT vk, bool down) {
  UINT folded = FoldKey(vk);
  bool wasDown = g_keyDown[folded].exchange(down ? 1 : 0) != 0;
  // A key pressed while Alt is held (and Control is not) is a system key.
  bool alt = KeyDown(VK_MENU);
  bool sys = alt && !KeyDown(VK_CONTROL);
  auto lock = Lock();
  UserState& s = State();
  Window* target = Find(s.focus);
  if (!target) target = Find(s.active);
  if (!target || !target->threadId) return;
  LPARAM lp = 1;
  if (alt) lp |= 1 << 29;
  if (wasDown) lp |= 1 << 30;
  if (!down) lp = static_cast<LPARAM>(0xC0000001u | (alt ? (1u << 29) : 0u));
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys || folded == VK_MENU ? WM_SYSKEYUP : WM_KEYUP);
  MSG m{target->hwnd, msg, vk, lp, static_cast<DWORD>(clock::NowMs()), {0, 0}};
  QueueOf(target->threadId).input.push_back(m);
  Notify();
}

}  // namespace platform::user

using namespace platform::user;

HWND WindowFromPoint(POINT p) {
  auto lock = Lock();
  Window* w = HitInLocked(State().topLevels, p);
  return w ? w->hwnd : nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT p) {
  auto lock = Lock();
  Window* w = FindOrFail(parent);
  if (!w) return nullptr;
  if (!Contains(ClientRectOf(*w), p)) return nullptr;
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (cw && Contains(cw->rect, p)) return c;
  }
  return parent;
}

SHORT GetKeyState(int vk) { return ThreadKeyDown(static_cast<UINT>(vk)) ? static_cast<SHORT>(0x8000) : 0; }
SHORT GetAsyncKeyState(int vk) { return KeyDown(static_cast<UINT>(vk)) ? static_cast<SHORT>(0x8000) : 0; }
