// Calls that the windows area may also define (screen metrics, rectangle
// helpers): weak here, so the windows area's definitions win when linked.
#include <algorithm>

#include "gdi/gdi_private.h"
#include "gdi/screen.h"

// Answers screen-size queries from fixed constants and does rectangle arithmetic on the caller's
// own RECTs, keeping no state between calls.
#define HU_WEAK __attribute__((weak))

using namespace platform::gdi;

HU_WEAK int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return kScreenWidth;
    case SM_CYSCREEN: return kScreenHeight;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 16;  // the double-click distance of the touch panel
  }
  // An unlisted index yields 0, which a caller cannot tell from a real zero.
  return 0;
}

HU_WEAK HWND WindowFromDC(HDC) { return nullptr; }
HU_WEAK HBRUSH GetSysColorBrush(int) { return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)); }

// --- rectangles ---
HU_WEAK BOOL SetRect(LPRECT r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = {l, t, rr, b};
  return TRUE;
}
HU_WEAK BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
HU_WEAK BOOL CopyRect(LPRECT d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
// Null counts as empty, so this returns TRUE where the other rectangle calls return FALSE.
HU_WEAK BOOL IsRectEmpty(const RECT* r) { return !r || Empty(*r); }
HU_WEAK BOOL PtInRect(const RECT* r, POINT p) {
  // Right and bottom edges are outside: {0, 0, 10, 10} holds (9, 9) but not (10, 9).
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
HU_WEAK BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
HU_WEAK BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  // Both sides move, so the width grows by 2 * dx; negative amounts shrink, and the edges may
  // cross.
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
HU_WEAK BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // Held in a local until both inputs are read, so d may alias a or b.
  RECT i = Intersect(*a, *b);
  if (Empty(i)) {
    *d = {0, 0, 0, 0};
    return FALSE;
  }
  *d = i;
  return TRUE;
}
HU_WEAK BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // Empty inputs are skipped, or their coordinates would stretch the result: {0, 0, 0, 0} with
  // {50, 50, 60, 60} gives the latter.
  if (Empty(*a)) {
    *d = Empty(*b) ? RECT{0, 0, 0, 0} : *b;
  } else if (Empty(*b)) {
    *d = *a;
  } else {
    *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
          std::max(a->bottom, b->bottom)};
  }
  return !Empty(*d);
}
HU_WEAK BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
