// Update regions, WM_PAINT, the DCs of windows and the screen's layers.
#include <algorithm>
#include <functional>

#include "kernel/errors.h"
#include "user/controls.h"
#include "user/screen.h"
#include "user_private.h"
#ifdef HU_HAVE_GDI
#include "gdi/gdi.h"
#endif

namespace platform::user {

// Tracks which part of each window needs painting and hands out DCs clipped to what can be seen of
// it. InvalidateLocked grows one update rectangle per window, PaintCandidateLocked finds a window
// that is due, and UpdateWindow sends WM_PAINT at once. BeginPaint takes the update rectangle and
// builds a DC through MakeDCLocked and VisibleClip; EndPaint must follow to free it and end the
// paint on the surface. Window fields and the dcs and paints tables are shared under Lock(), which
// callers of the Locked helpers and of VisibleClip must already hold.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Right and bottom edges are exclusive, so rectangles that merely touch do not meet: {0,0,10,10}
  // and {10,0,20,10} give left 10 and right 10. On false, out is left unwritten.
  if (r.right <= r.left || r.bottom <= r.top) return false;
  if (out) *out = r;
  return true;
}

// Cutting {2,3,5,7} from {0,0,10,10} leaves {0,0,10,3}, {0,7,10,10}, {0,3,2,7} and {5,3,10,7}. A
// rectangle wholly covered by the cut adds nothing.
std::vector<RECT> SubtractRect(const std::vector<RECT>& from, const RECT& cut) {
  std::vector<RECT> out;
  for (const RECT& r : from) {
    RECT i;
    if (!Intersect(r, cut, &i)) {
      out.push_back(r);
      continue;
    }
    // Up to four bands around the cut-out part.
    if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
    // The side bands run only from i.top to i.bottom, so they don't overlap the bands above and
    // below.
    if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
  }
  return out;
}

// r is in client coordinates, and null means the whole client area.
void InvalidateLocked(Window& w, const RECT* r, bool erase) {
  RECT client = ClientRectOf(w);
  RECT area;
  // An area outside the client, or an empty one, changes nothing, not even the erase flag.
  if (!Intersect(r ? *r : client, client, &area)) return;
  if (w.invalid) {
    // The update is one bounding box: {0,0,10,10} joined with {50,50,60,60} becomes {0,0,60,60},
    // so more may be repainted than was asked for.
    w.update = {std::min(w.update.left, area.left), std::min(w.update.top, area.top),
                std::max(w.update.right, area.right), std::max(w.update.bottom, area.bottom)};
  } else {
    w.update = area;
  }
  w.invalid = true;
  // Once asked for, erasing stays due until a paint or validation clears it; a later call without
  // erase does not cancel it.
  w.erase = w.erase || erase;
  // Without WS_CLIPCHILDREN the parent's painting may run over its children, so the visible ones
  // it touches become due as well.
  if (!(w.style & WS_CLIPCHILDREN)) {
    for (HWND c : w.children) {
      Window* cw = Find(c);
      if (!cw || !(cw->style & WS_VISIBLE)) continue;
      RECT in;
      if (!Intersect(area, cw->rect, &in)) continue;
      // From the parent's coordinates to the child's: with the child at {20,30,120,130}, an area
      // {0,0,50,50} meets it in {20,30,50,50}, which becomes {0,0,30,20}.
      OffsetRect(&in, -cw->rect.left, -cw->rect.top);
      InvalidateLocked(*cw, &in, erase);
    }
  }
  Notify();
}

// Returns rectangles in coordinates of the top-level window's surface. The origin is written
// before the visibility test, so a caller gets it even when the clip is empty.
std::vector<RECT> VisibleClip(Window& w, POINT* origin) {
  Window* top = TopLevelOf(w);
  POINT o = ClientOrigin(w);
  POINT t = WindowOrigin(*top);  // the surface's corner
  o.x -= t.x;
  o.y -= t.y;
  if (origin) *origin = o;
  if (!VisibleChain(w)) return {};
  RECT client = ClientRectOf(w);
  RECT mine{o.x, o.y, o.x + client.right, o.y + client.bottom};
  std::vector<RECT> clip{mine};
  // Clipped to each parent's client area and covered by the siblings above each level.
  for (Window* c = &w; c && c->parent;) {
    Window* p = Find(c->parent);
    if (!p) break;
    POINT po = ClientOrigin(*p);
    po.x -= t.x;
    po.y -= t.y;
    RECT pc = ClientRectOf(*p);
    RECT pr{po.x, po.y, po.x + pc.right, po.y + pc.bottom};
    std::vector<RECT> kept;
    for (const RECT& r : clip) {
      RECT i;
      if (Intersect(r, pr, &i)) kept.push_back(i);
    }
    clip = std::move(kept);
    for (HWND s : p->children) {
      // Children are listed front to back, so those before this one cover it and those after it
      // lie beneath.
      if (s == c->hwnd) break;
      Window* sw = Find(s);
      if (!sw || !(sw->style & WS_VISIBLE)) continue;
      // A group box draws only its frame: the controls under it in the order stay seen.
      if (sw->cls && Lower(sw->cls->name) == u"button" && (sw->style & BS_TYPEMASK) == BS_GROUPBOX) continue;
      RECT sr = sw->rect;
      OffsetRect(&sr, po.x, po.y);
      clip = SubtractRect(clip, sr);
    }
    c = p;
  }
  return clip;
}

// Returns null when nothing is due. A filter matches that one handle, not its children.
HWND PaintCandidateLocked(DWORD threadId, HWND filter) {
  HWND found = nullptr;
  // Reversed, so the search starts with the bottom window.
  std::vector<HWND> stack(State().topLevels.rbegin(), State().topLevels.rend());
  // Parents before their children, so children paint over them.
  std::function<bool(HWND)> visit = [&](HWND h) {
    Window* w = Find(h);
    // A hidden window ends the search of its whole subtree, since its children can't be seen
    // either.
    if (!w || !(w->style & WS_VISIBLE)) return false;
    if (w->invalid && w->threadId == threadId && (!filter || filter == h)) {
      found = h;
      return true;
    }
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
      if (visit(*it)) return true;
    return false;
  };
  for (HWND h : stack)
    if (visit(h)) break;
  return found;
}

// Brush and size are copied under the lock and the filling happens after it is released. False
// means nothing was filled.
bool EraseBackground(HWND h, HDC dc) {
  HBRUSH brush;
  RECT client;
  {
    auto lock = Lock();
    Window* w = Find(h);
    if (!w) return false;
    brush = w->cls->background;
    client = ClientRectOf(*w);
  }
  // Small values name system colours, which this platform does not keep.
  if (!dc || reinterpret_cast<uintptr_t>(brush) < 64) return false;
#ifdef HU_HAVE_GDI
  FillRect(dc, &client, brush);
  return true;
#else
  return false;
#endif
}

// A DC on the client area, or on the whole of a top-level window (its frame too).
static HDC MakeDCLocked(Window& w, const RECT* within, bool whole = false) {
#ifdef HU_HAVE_GDI
  Window* top = TopLevelOf(w);
  if (!top->surface) return nullptr;
  POINT origin;
  std::vector<RECT> clip;
  // The surface starts at the window's own corner, frame included, so the origin is zero here. A
  // child window takes the other branch even when whole is set.
  if (whole && !w.parent) {
    origin = {0, 0};
    if (VisibleChain(w)) clip.push_back({0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top});
  } else {
    clip = VisibleClip(w, &origin);
  }
  // within is in client coordinates and moves to the surface's before the cut. An empty rectangle
  // leaves an empty clip.
  if (within) {
    RECT lim = *within;
    OffsetRect(&lim, origin.x, origin.y);
    std::vector<RECT> kept;
    for (const RECT& r : clip) {
      RECT i;
      if (Intersect(r, lim, &i)) kept.push_back(i);
    }
    clip = std::move(kept);
  }
  HDC dc = platform::gdi::CreateSurfaceDC(top->surface, origin, clip);
  // The entry is what lets FreeDCLocked and ReleaseDC recognise the DC as one handed out here.
  if (dc) State().dcs[reinterpret_cast<uintptr_t>(dc)] = w.hwnd;
  return dc;
#else
  (void)w;
  (void)within;
  return nullptr;
#endif
}

// A DC without an entry is ignored, so a second free of the same handle does not reach DeleteDC.
static void FreeDCLocked(HDC dc) {
  auto& m = State().dcs;
  auto it = m.find(reinterpret_cast<uintptr_t>(dc));
  if (it == m.end()) return;
  m.erase(it);
#ifdef HU_HAVE_GDI
  DeleteDC(dc);
#endif
}

// Bottom window first, so drawing the layers in order leaves the top one over the rest.
std::vector<gdi::ScreenLayer> ScreenLayers() {
  auto lock = Lock();
  std::vector<gdi::ScreenLayer> out;
  auto& tl = State().topLevels;
  for (auto it = tl.rbegin(); it != tl.rend(); ++it) {
    Window* w = Find(*it);
    if (!w || !(w->style & WS_VISIBLE) || !w->surface) continue;
    out.push_back({w->rect, w->surface});
  }
  return out;
}

}  // namespace platform::user

using namespace platform::user;

BOOL InvalidateRect(HWND h, const RECT* r, BOOL erase) {
  auto lock = Lock();
  // r is ignored in this case, as its coordinates would belong to no single window.
  if (!h) {
    // The whole screen: every top-level window.
    for (HWND t : State().topLevels)
      if (Window* w = Find(t)) InvalidateLocked(*w, nullptr, erase);
    return TRUE;
  }
  Window* w = FindOrFail(h);
  if (!w) return FALSE;
  InvalidateLocked(*w, r, erase);
  return TRUE;
}

// Partial validation leaves the update whole: with {0,0,60,60} due, validating {0,0,60,30} fails
// the bottom test, 30 against 60, and clears nothing.
BOOL ValidateRect(HWND h, const RECT* r) {
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return FALSE;
  // One rectangle of update: validating any part that covers it clears it.
  if (!r || (r->left <= w->update.left && r->top <= w->update.top && r->right >= w->update.right &&
             r->bottom >= w->update.bottom)) {
    // update keeps its old numbers; they count only while invalid is set, and the next
    // invalidation overwrites them.
    w->invalid = false;
    w->erase = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND h, LPRECT r, BOOL) {
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return FALSE;
  if (r) *r = w->invalid ? w->update : RECT{0, 0, 0, 0};
  return w->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND h) {
  // Handles, not Window pointers, because a paint handler may destroy windows still on this list.
  std::vector<HWND> due;
  {
    auto lock = Lock();
    Window* w = FindOrFail(h);
    if (!w) return FALSE;
    std::function<void(Window&)> collect = [&](Window& c) {
      if (!(c.style & WS_VISIBLE)) return;
      if (c.invalid) due.push_back(c.hwnd);
      for (auto it = c.children.rbegin(); it != c.children.rend(); ++it)
        if (Window* k = Find(*it)) collect(*k);
    };
    if (VisibleChain(*w)) collect(*w);
  }
  // Sent, so a worker's call returns after the window's own thread painted.
  for (HWND p : due) {
    bool still;
    {
      // Looked up again, as an earlier handler may have painted, validated or destroyed this
      // window. The lock must be gone before the send: the mutex is not recursive and BeginPaint
      // takes it.
      auto lock = Lock();
      Window* w = Find(p);
      still = w && w->invalid;
    }
    if (still) SendMessageW(p, WM_PAINT, 0, 0);
  }
  return TRUE;
}

BOOL RedrawWindow(HWND h, const RECT* r, HRGN, UINT flags) {
  // Invalidation comes before the update, so the new area is part of the WM_PAINT sent below.
  if (flags & RDW_INVALIDATE) InvalidateRect(h, r, (flags & RDW_ERASE) != 0);
  if (flags & RDW_VALIDATE) ValidateRect(h, r);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(h);
  return TRUE;
}

HDC BeginPaint(HWND h, LPPAINTSTRUCT ps) {
  if (!ps) return nullptr;
  *ps = PAINTSTRUCT{};
  HDC dc;
  bool erase, frame;
  platform::gdi::SurfacePtr painted;
  {
    auto lock = Lock();
    Window* w = FindOrFail(h);
    if (!w) return nullptr;
    frame = w->ncDirty && (w->nc.left || w->nc.top || w->nc.right || w->nc.bottom);
    // Cleared before the send, so the frame is not asked for again unless something marks it dirty
    // anew.
    w->ncDirty = false;
  }
  if (frame) SendMessageW(h, WM_NCPAINT, 1, 0);
  {
    auto lock = Lock();
    // The WM_NCPAINT handler ran without the lock and may have destroyed the window, so the
    // earlier pointer must not be reused.
    Window* w = FindOrFail(h);
    if (!w) return nullptr;
    ps->rcPaint = w->invalid ? w->update : RECT{0, 0, 0, 0};
    erase = w->invalid && w->erase;
    // Cleared before any drawing: an invalidation made during the paint then marks the window
    // afresh instead of being lost.
    w->invalid = false;
    w->erase = false;
    dc = MakeDCLocked(*w, &ps->rcPaint);
#ifdef HU_HAVE_GDI
    if (dc) {
      painted = TopLevelOf(*w)->surface;
      // Remembers the surface for EndPaint, which must end the paint on the one begun here even if
      // the window has changed meanwhile.
      State().paints[reinterpret_cast<uintptr_t>(dc)] = painted;
    }
#endif
  }
#ifdef HU_HAVE_GDI
  // The screen takes the window's picture once the paint is over, not half drawn.
  if (painted) platform::gdi::BeginSurfacePaint(*painted);
#endif
  ps->hdc = dc;
  // A non-zero answer means the background was erased, so fErase becomes FALSE; after 0 it is TRUE
  // and the painter must erase. The DC is already clipped to the update area.
  if (erase) ps->fErase = SendMessageW(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  platform::gdi::SurfacePtr painted;
  {
    auto lock = Lock();
    // The handle serves only as a lookup key after this, so the paints entry can still be found
    // once the DC is deleted.
    if (ps->hdc) FreeDCLocked(ps->hdc);
    auto it = State().paints.find(reinterpret_cast<uintptr_t>(ps->hdc));
    if (it != State().paints.end()) {
      painted = std::move(it->second);
      State().paints.erase(it);
    }
  }
#ifdef HU_HAVE_GDI
  if (painted) platform::gdi::EndSurfacePaint(*painted);
#endif
  return TRUE;
}

HDC GetDC(HWND h) {
  if (IsRemote(h)) return RemoteGetDC(h);
  if (!h) {
    // No window: a DC on the screen, given back with ReleaseDC.
#ifdef HU_HAVE_GDI
    HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    if (dc) {
      auto lock = Lock();
      // No window owns a screen DC; the entry exists so that ReleaseDC accepts it.
      State().dcs[reinterpret_cast<uintptr_t>(dc)] = nullptr;
    }
    return dc;
#else
    return nullptr;
#endif
  }
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return nullptr;
  return MakeDCLocked(*w, nullptr);
}

HDC GetWindowDC(HWND h) {
  // A remote window's DC already holds a copy of its whole surface, frame included, so GetDC
  // serves both cases.
  if (IsRemote(h) || !h) return GetDC(h);
  auto lock = Lock();
  Window* w = FindOrFail(h);
  if (!w) return nullptr;
  return MakeDCLocked(*w, nullptr, true);
}

int ReleaseDC(HWND, HDC dc) {
  // Runs before the lock is taken because it locks for itself. For a remote DC it also sends the
  // drawn picture back to the window's process.
  if (RemoteReleaseDC(dc)) return 1;
  auto lock = Lock();
  // An unknown or already released DC gives 0.
  if (!State().dcs.count(reinterpret_cast<uintptr_t>(dc))) return 0;
  FreeDCLocked(dc);
  return 1;
}
