/*
 * Mixes two pictures into a third and shows the results on a device context as fades, wipes, zooms
 * and turns. The bitmap functions take A, B and Q of one size in 24 bits, have ReadDibs refuse
 * anything else, and write only to Q. The DC functions wrap them: an EffectFrame copies the source
 * into A and, where it is needed, the destination into B, then each step computes Q, blits it and
 * may pause, all on the calling thread. The turned-picture drawing uses smaller bitmaps of its
 * own. The tint functions share g_ColorRamp, which has to be built before TintDib reads it.
 */
#include "framework/effects.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/sync.h"

COLORREF g_ColorRamp[256];

namespace {

// A view of a bitmap's memory that owns nothing, so the bitmap has to outlive it. Rows are padded
// to four bytes: 5 pixels take 15 bytes but the stride is 16. Row 0 is the bottom row in the
// bitmaps CreateDib24 makes.
struct Dib {
  BYTE* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  BYTE* Row(int r) const { return bits + static_cast<size_t>(r) * static_cast<size_t>(stride); }
  BYTE* Pixel(int col, int r) const { return Row(r) + static_cast<size_t>(col) * 3; }
  bool Inside(int col, int r) const { return col >= 0 && col < width && r >= 0 && r < height; }
};

bool ReadDib(HBITMAP bitmap, BITMAP& bm) {
  return bitmap && GetObjectW(bitmap, sizeof(BITMAP), &bm) != 0;
}

// The refusal rules every worker shares.
bool ReadDibs(HBITMAP a, HBITMAP b, HBITMAP q, Dib& da, Dib& db, Dib& dq) {
  BITMAP ba{}, bb{}, bq{};
  if (!ReadDib(a, ba) || !ReadDib(b, bb) || !ReadDib(q, bq)) return false;
  if (!IsSameDibFormat(ba, bb) || !IsSameDibFormat(ba, bq)) return false;
  // Checking one picture is enough, since the line above has already matched the other two to it.
  if (ba.bmBitsPixel != 24 || ba.bmPlanes != 1) return false;
  // Only DIB sections report a bits pointer. A device-dependent bitmap gives null here and is
  // refused.
  if (!ba.bmBits || !bb.bmBits || !bq.bmBits) return false;
  auto fill = [](const BITMAP& bm, Dib& d) {
    d.bits = static_cast<BYTE*>(bm.bmBits);
    d.width = bm.bmWidth;
    d.height = bm.bmHeight;
    d.stride = bm.bmWidthBytes;
  };
  fill(ba, da);
  fill(bb, db);
  fill(bq, dq);
  return true;
}

void CopyDib(const Dib& from, const Dib& to) {
  std::memcpy(to.bits, from.bits, static_cast<size_t>(from.stride) * static_cast<size_t>(from.height));
}

struct Tables {
  BYTE ta[256];
  BYTE tb[256];
  // Splits the blend into two lookups, so each byte costs an addition and no multiplication. The
  // two shares add up to 255, so a sum is at most 255 * 255 / 256, which is 254, and cannot wrap a
  // byte. At level 128, ta[200] is 100 and tb[100] is 49.
  explicit Tables(UINT level) {
    for (UINT i = 0; i < 256; ++i) {
      ta[i] = static_cast<BYTE>((i * level) >> 8);
      tb[i] = static_cast<BYTE>((i * (255 - level)) >> 8);
    }
  }
};

// Cosine and sine as integers scaled by 255. The users shift by 8, which divides by 256, so a turn
// also shrinks the picture slightly: at angle 0, a point 100 to the right of the centre lands 99
// to the right.
struct Turn {
  int kc;
  int ks;
};

// The angle passes through a float, so 90 degrees gives ks = 254, not 255.
Turn TurnFor(int angle) {
  const float a = static_cast<float>(angle * 3.1415926 / 180);
  return {static_cast<int>(std::cos(static_cast<double>(a)) * 255),
          static_cast<int>(std::sin(static_cast<double>(a)) * 255)};
}

// A pixel and its right neighbour; the neighbour only where it lies in both rows.
void CopyPair(const Dib& from, int fx, int fy, const Dib& to, int tx, int ty) {
  if (!to.Inside(tx, ty)) return;
  std::memcpy(to.Pixel(tx, ty), from.Pixel(fx, fy), 3);
  // Turning source pixels forward leaves holes where rounding skips a target. Writing the
  // neighbour as well fills them, and the next source pixel may overwrite it.
  if (fx + 1 < from.width && tx + 1 < to.width) std::memcpy(to.Pixel(tx + 1, ty), from.Pixel(fx + 1, fy), 3);
}

// Turns A into Q about (cx, cy). B only has to pass the format check. Q is not cleared, so a pixel
// that no source reaches keeps what it held before.
int RotateAbout(HBITMAP a, HBITMAP b, HBITMAP q, int cx, int cy, int angle) {
  Dib da, db, dq;
  if (!ReadDibs(a, b, q, da, db, dq)) return 0;
  const Turn t = TurnFor(angle);
  for (int r = 0; r < da.height; ++r) {
    for (int k = 0; k < da.width; ++k) {
      // The shift rounds down, for negative values too. About (400, 245) at 90 degrees, kc is 0
      // and ks is 254, so the pixel (410, 245) goes to column 400 and row 245 + (2540 >> 8), which
      // is 254.
      const int dx = (((k - cx) * t.kc - (r - cy) * t.ks) >> 8) + cx;
      const int dy = (((k - cx) * t.ks + (r - cy) * t.kc) >> 8) + cy;
      CopyPair(da, k, r, dq, dx, dy);
    }
  }
  return 1;
}

// The common frame of the wrappers: three pictures of w x h in three memory DCs.
class EffectFrame {
 public:
  EffectFrame(HDC dest, int w, int h) : m_dest(dest) {
    for (int i = 0; i < 3; ++i) {
      m_bitmaps[i] = CreateDib24(dest, w, h);
      m_dcs[i] = CreateCompatibleDC(dest);
      // Leaves m_ok false. The arrays start as nulls, so the destructor frees just what was made
      // up to here.
      if (!m_bitmaps[i] || !m_dcs[i]) return;
      m_old[i] = SelectObject(m_dcs[i], m_bitmaps[i]);
    }
    m_ok = true;
  }
  ~EffectFrame() {
    for (int i = 0; i < 3; ++i) {
      if (m_dcs[i]) {
        // The DC's first bitmap goes back in before the deletes, because GDI does not delete a
        // bitmap that is still selected.
        if (m_old[i]) SelectObject(m_dcs[i], m_old[i]);
        DeleteDC(m_dcs[i]);
      }
      if (m_bitmaps[i]) DeleteObject(m_bitmaps[i]);
    }
  }
  // A copy would hold the same handles and delete them a second time.
  EffectFrame(const EffectFrame&) = delete;
  EffectFrame& operator=(const EffectFrame&) = delete;

  bool ok() const { return m_ok; }
  HBITMAP A() const { return m_bitmaps[0]; }
  HBITMAP B() const { return m_bitmaps[1]; }
  HBITMAP Q() const { return m_bitmaps[2]; }
  HDC DcA() const { return m_dcs[0]; }
  HDC DcB() const { return m_dcs[1]; }
  HDC DcQ() const { return m_dcs[2]; }

  // A from the source, B from the destination; false draws nothing.
  bool Load(int x, int y, int w, int h, HDC src, int srcX, int srcY, bool readB = true) {
    if (!m_ok) return false;
    if (!BitBlt(DcA(), 0, 0, w, h, src, srcX, srcY, SRCCOPY)) return false;
    // B is read once, before the first step is shown, so the steps mix with the old screen and not
    // with their own output. With readB false, B stays black.
    if (readB && !BitBlt(DcB(), 0, 0, w, h, m_dest, x, y, SRCCOPY)) return false;
    return true;
  }
  void Show(int x, int y, int w, int h) { BitBlt(m_dest, x, y, w, h, DcQ(), 0, 0, SRCCOPY); }

 private:
  HDC m_dest;
  HBITMAP m_bitmaps[3] = {};
  HDC m_dcs[3] = {};
  HGDIOBJ m_old[3] = {};
  bool m_ok = false;
};

void Pause(DWORD delayMs) {
  if (delayMs) Sleep(delayMs);
}

// Sleeps the whole delay only when the step's work took less than it.
void PauseIfQuick(DWORD started, DWORD delayMs) {
  // The unsigned difference stays right when the tick counter wraps past its maximum.
  if (delayMs && GetTickCount() - started < delayMs) Sleep(delayMs);
}

}  // namespace

HBITMAP CreateDib24(HDC hdc, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // positive: rows stored bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(hdc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Starts the picture black. The turning code relies on this, as it leaves untouched the pixels
  // its source does not reach.
  if (bitmap && bits) {
    BITMAP bm{};
    if (GetObjectW(bitmap, sizeof(bm), &bm))
      std::memset(bits, 0, static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(bm.bmHeight));
  }
  return bitmap;
}

bool IsSameDibFormat(const BITMAP& a, const BITMAP& b) {
  return a.bmBitsPixel == b.bmBitsPixel && a.bmPlanes == b.bmPlanes && a.bmWidth == b.bmWidth &&
         a.bmHeight == b.bmHeight;
}

// `level` is the share of A and 255 - level that of B. Dividing by 256 loses a little, so white
// mixed with white gives 254.
int BlendDibs(HBITMAP a, HBITMAP b, HBITMAP q, UINT level) {
  if (level >= 256) return 0;
  Dib da, db, dq;
  if (!ReadDibs(a, b, q, da, db, dq)) return 0;
  const int bytes = da.width * 3;
  for (int r = 0; r < da.height; ++r) {
    const BYTE* pa = da.Row(r);
    const BYTE* pb = db.Row(r);
    BYTE* pq = dq.Row(r);
    for (int i = 0; i < bytes; ++i) pq[i] = static_cast<BYTE>((pa[i] * level + pb[i] * (255 - level)) >> 8);
  }
  return 1;
}

// Levels of 256 and more are refused here too: the tables would wrap.
int BlendDibsByTable(HBITMAP a, HBITMAP b, HBITMAP q, UINT level) {
  if (level >= 256) return 0;
  Dib da, db, dq;
  if (!ReadDibs(a, b, q, da, db, dq)) return 0;
  const Tables t(level);
  const int bytes = da.width * 3;
  for (int r = 0; r < da.height; ++r) {
    const BYTE* pa = da.Row(r);
    const BYTE* pb = db.Row(r);
    BYTE* pq = dq.Row(r);
    // Each share is rounded down by itself, so the result can be one below that of BlendDibs. With
    // both bytes 200 and level 1, this gives 0 + 198 and BlendDibs gives 199.
    for (int i = 0; i < bytes; ++i) pq[i] = static_cast<BYTE>(t.ta[pa[i]] + t.tb[pb[i]]);
  }
  return 1;
}

// Mode 1 brightens A as the level rises, and any other mode darkens B. Both run with a rising
// level, so a caller can use one loop for either.
int FadeDib(HBITMAP a, HBITMAP b, HBITMAP q, UINT level, int mode) {
  if (level >= 256) return 0;
  Dib da, db, dq;
  if (!ReadDibs(a, b, q, da, db, dq)) return 0;
  const Tables t(level);
  const int bytes = da.width * 3;
  for (int r = 0; r < da.height; ++r) {
    const BYTE* pa = da.Row(r);
    const BYTE* pb = db.Row(r);
    BYTE* pq = dq.Row(r);
    if (mode == 1) {
      for (int i = 0; i < bytes; ++i) pq[i] = t.ta[pa[i]];
    } else {
      for (int i = 0; i < bytes; ++i) pq[i] = t.tb[pb[i]];
    }
  }
  return 1;
}

int BrickBlindsDib(HBITMAP a, HBITMAP b, HBITMAP q, int revealed, int segmentWidth, int bandHeight,
                   int segmentCount) {
  if (segmentWidth < 1 || bandHeight < 1 || segmentCount < 0) return 0;
  Dib da, db, dq;
  if (!ReadDibs(a, b, q, da, db, dq)) return 0;
  // Columns beyond the counted segments always stay B.
  const int rowPixels = std::min(da.width, segmentWidth * segmentCount);
  const int half = segmentWidth / 2;
  for (int r = 0; r < da.height; ++r) {
    // With segments of 80, bands of 60 and 20 revealed, odd bands show A in columns 0..19 and
    // 80..99, and even bands in 40..59 and 120..139.
    const bool oddBand = ((r / bandHeight) & 1) != 0;
    for (int c = 0; c < da.width; ++c) {
      // Even bands start half a segment in, so the bricks of two bands interlock.
      const int p = oddBand ? c % segmentWidth : (c + half) % segmentWidth;
      const Dib& from = (c < rowPixels && p < revealed) ? da : db;
      std::memcpy(dq.Pixel(c, r), from.Pixel(c, r), 3);
    }
  }
  return 1;
}

// Shows B inside the circle and A outside it. Callers swap the two to make a growing or a
// shrinking hole.
int IrisDib(HBITMAP a, HBITMAP b, HBITMAP q, int cx, int cy, int radius) {
  Dib da, db, dq;
  if (!ReadDibs(a, b, q, da, db, dq)) return 0;
  const long long r2 = static_cast<long long>(radius) * radius;
  for (int r = 0; r < da.height; ++r) {
    BYTE* pq = dq.Row(r);
    const BYTE* pa = da.Row(r);
    const BYTE* pb = db.Row(r);
    const long long dy = r - cy;
    // The square of half the chord in this row. Zero or less means the row misses the circle and
    // is all A.
    const long long d = r2 - dy * dy;
    if (d <= 0) {
      std::memcpy(pq, pa, static_cast<size_t>(da.stride));
      continue;
    }
    // Half the chord in bytes, three to a pixel. With cx 100, radius 50 and a row 30 from the
    // centre, d is 1600 and e is 120, so bytes 180 to 419, columns 60 to 139, come from B.
    const long long e = static_cast<long long>(3 * std::sqrt(static_cast<double>(d)));
    const long long first = 3LL * cx - e;
    if (first < 1) {
      std::memcpy(pq, pb, static_cast<size_t>(da.stride));
      continue;
    }
    // Split at byte positions, so an edge pixel can mix bytes of both pictures.
    const size_t s1 = static_cast<size_t>(std::min<long long>(first, da.stride));
    const size_t s2 = static_cast<size_t>(std::clamp<long long>(3LL * cx + e, static_cast<long long>(s1), da.stride));
    std::memcpy(pq, pa, s1);
    std::memcpy(pq + s1, pb + s1, s2 - s1);
    std::memcpy(pq + s2, pa + s2, static_cast<size_t>(da.stride) - s2);
  }
  return 1;
}

// Draws a line through (x0, y0) and swaps the sides at half height: A lies left of it in the lower
// stored rows and right of it in the upper ones. At 90 degrees about (400, 240), the split is at
// column 400 in each row.
int FanWipeDib(HBITMAP a, HBITMAP b, HBITMAP q, int x0, int y0, int angle) {
  Dib da, db, dq;
  if (!ReadDibs(a, b, q, da, db, dq)) return 0;
  // The tangent is 0 here and could not be divided by. Both angles give the whole of A, which
  // makes 180 a finished wipe.
  if (angle == 0 || angle == 180) {
    CopyDib(da, dq);
    return 1;
  }
  const float t = std::tan(static_cast<float>(angle * 3.1415926535 / 180));
  // Clamped before the conversions, so an angle near 0 or 180 cannot overflow.
  auto toInt = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
  // The line's column at row 0. Each row then adds its own offset of r / t.
  const int base = toInt(x0 - y0 / static_cast<double>(t));
  const size_t rowBytes = static_cast<size_t>(da.width) * 3;
  for (int r = 0; r < da.height; ++r) {
    const int k = toInt(static_cast<double>(toInt(r / static_cast<double>(t))) + base);
    const bool lower = r < da.height / 2;
    const Dib& left = lower ? da : db;
    const Dib& right = lower ? db : da;
    BYTE* pq = dq.Row(r);
    // A split outside the row is handled apart, so the copy lengths below can neither be negative
    // nor exceed the row.
    if (k < 0) {
      std::memcpy(pq, right.Row(r), rowBytes);
    } else if (k > da.width) {
      std::memcpy(pq, left.Row(r), rowBytes);
    } else {
      const size_t split = static_cast<size_t>(k) * 3;
      std::memcpy(pq, left.Row(r), split);
      std::memcpy(pq + split, right.Row(r) + split, rowBytes - split);
    }
  }
  return 1;
}

// Draws B scaled about (cx, cy) over a copy of A. It walks the target pixels and looks up the
// source of each, so enlarging leaves no holes.
int ZoomDib(HBITMAP a, HBITMAP b, HBITMAP q, int cx, int cy, int zoomedWidth, int zoomedHeight) {
  Dib da, db, dq;
  if (!ReadDibs(a, b, q, da, db, dq)) return 0;
  CopyDib(da, dq);
  // Nothing of B shows when either size is below 1 (and the factors would divide by 0).
  if (zoomedWidth < 1 || zoomedHeight < 1) return 1;
  // The factor uses 255 but the lookup divides by 256, so the source's far edge is not quite
  // reached. For 800 columns at full size, the last target column reads 799 * 255 >> 8, which is
  // 795.
  const int sx = (db.width * 255) / zoomedWidth;
  const int sy = (db.height * 255) / zoomedHeight;
  for (int j = 0; j < zoomedHeight; ++j) {
    const int row = cy - zoomedHeight / 2 + j;
    const int fromRow = (j * sy) >> 8;
    for (int i = 0; i < zoomedWidth; ++i) {
      const int col = cx - zoomedWidth / 2 + i;
      const int fromCol = (i * sx) >> 8;
      if (!dq.Inside(col, row) || !db.Inside(fromCol, fromRow)) continue;
      std::memcpy(dq.Pixel(col, row), db.Pixel(fromCol, fromRow), 3);
    }
  }
  return 1;
}

// The centre is fixed for these turns and counts stored rows, so 245 is measured from the bottom
// of the picture.
int RotateDib(HBITMAP a, HBITMAP b, HBITMAP q, int angle) { return RotateAbout(a, b, q, 400, 245, angle); }
int RotateDibAlt(HBITMAP a, HBITMAP b, HBITMAP q, int angle) { return RotateAbout(a, b, q, 400, 246, angle); }
// The two centre arguments are ignored, and the turn is always about (400, 240).
int RotateDibAtCentre(HBITMAP a, HBITMAP b, HBITMAP q, int, int, int angle) {
  return RotateAbout(a, b, q, 400, 240, angle);
}

// ZoomDib and RotateAbout in one: each pixel of the scaled B is turned about the middle of the
// scaled size and then placed at (cx, cy). Targets are computed forward here, hence CopyPair to
// close the holes.
int RotoZoomDib(HBITMAP a, HBITMAP b, HBITMAP q, int cx, int cy, int zoomedWidth, int zoomedHeight,
                int angle) {
  Dib da, db, dq;
  if (!ReadDibs(a, b, q, da, db, dq)) return 0;
  CopyDib(da, dq);
  if (zoomedWidth < 1 || zoomedHeight < 1) return 1;
  const int sx = (db.width * 255) / zoomedWidth;
  const int sy = (db.height * 255) / zoomedHeight;
  const Turn t = TurnFor(angle);
  for (int j = 0; j < zoomedHeight; ++j) {
    const int fromRow = (j * sy) >> 8;
    for (int i = 0; i < zoomedWidth; ++i) {
      const int fromCol = (i * sx) >> 8;
      if (!db.Inside(fromCol, fromRow)) continue;
      const int u = i - zoomedWidth / 2;
      const int v = j - zoomedHeight / 2;
      const int dx = ((u * t.kc - v * t.ks) >> 8) + cx;
      const int dy = ((u * t.ks + v * t.kc) >> 8) + cy;
      CopyPair(db, fromCol, fromRow, dq, dx, dy);
    }
  }
  return 1;
}

int BlendDC(HDC dest, int x, int y, int w, int h, HDC src, int, int, int, int, int, int, UINT level) {
  EffectFrame f(dest, w, h);
  if (!f.ok()) return 0;
  if (!BitBlt(f.DcA(), 0, 0, w, h, src, 0, 0, SRCCOPY) || !BitBlt(f.DcB(), 0, 0, w, h, dest, 0, 0, SRCCOPY))
    return 0;
  if (BlendDibs(f.A(), f.B(), f.Q(), level)) f.Show(x, y, w, h);
  return 0;
}

// Drops the result of the stoppable version, so it returns 0 in any case.
int BlendDC2(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps, DWORD delayMs) {
  BlendDC2(dest, x, y, w, h, src, srcX, srcY, steps, delayMs, nullptr);
  return 0;
}

// Fades from the old destination to the source. A null `stop` means the fade cannot be
// interrupted. Returns 1 only when the event ended it, and 0 for a finished fade as well as for a
// failed setup.
int BlendDC2(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps, DWORD delayMs,
             HANDLE stop) {
  auto stopped = [stop] { return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; };
  if (steps < 1) return 0;
  EffectFrame f(dest, w, h);
  if (!f.Load(x, y, w, h, src, srcX, srcY)) return 0;
  for (int i = 1; i <= steps; ++i) {
    if (stopped()) return 1;
    const DWORD started = GetTickCount();
    // Five steps give the levels 51, 102, 153, 204 and 255, so the last step holds nothing of B.
    BlendDibsByTable(f.A(), f.B(), f.Q(), static_cast<UINT>((i * 255) / steps));
    f.Show(x, y, w, h);
    if (!stop) {
      PauseIfQuick(started, delayMs);
    } else if (delayMs && GetTickCount() - started < delayMs) {
      // Waits on the event in place of Sleep, so a stop takes effect at once and not after the
      // delay.
      if (WaitForSingleObject(stop, delayMs) == WAIT_OBJECT_0) return 1;
    }
  }
  return 0;
}

int BlendDCOnce(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, UINT level) {
  EffectFrame f(dest, w, h);
  if (!f.Load(x, y, w, h, src, srcX, srcY)) return 0;
  BlendDibsByTable(f.A(), f.B(), f.Q(), level);
  f.Show(x, y, w, h);
  return 0;
}

int FadeDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, UINT level) {
  EffectFrame f(dest, w, h);
  if (!f.Load(x, y, w, h, src, srcX, srcY, false)) return 0;
  // A stands in for B as well, since mode 1 reads only the first picture. That is why the
  // destination was not loaded.
  FadeDib(f.A(), f.A(), f.Q(), level, 1);
  f.Show(x, y, w, h);
  return 0;
}

int FadeThroughBlackDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps,
                       DWORD delayMs) {
  if (steps < 1) return 0;
  EffectFrame f(dest, w, h);
  if (!f.Load(x, y, w, h, src, srcX, srcY)) return 0;
  // Mode 2 first darkens the old screen to black, then mode 1 brings up the new picture. The whole
  // effect therefore takes twice `steps` frames.
  for (int mode : {2, 1}) {
    for (int i = 1; i <= steps; ++i) {
      FadeDib(f.A(), f.B(), f.Q(), static_cast<UINT>((i * 255) / steps), mode);
      f.Show(x, y, w, h);
      Pause(delayMs);
    }
  }
  return 0;
}

int BrickBlindsDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps, int,
                  int segments, DWORD delayMs) {
  if (steps < 1 || segments < 1) return 0;
  EffectFrame f(dest, w, h);
  if (!f.Load(x, y, w, h, src, srcX, srcY)) return 0;
  for (int i = 1; i <= steps; ++i) {
    // The bricks are 80 wide and 60 high whatever the area. With w 800 and 10 segments, the reveal
    // grows to 80, a full brick, and the last step is all A.
    BrickBlindsDib(f.A(), f.B(), f.Q(), (i * (w / segments)) / steps, 80, 60, segments);
    f.Show(x, y, w, h);
    Pause(delayMs);
  }
  return 0;
}

int IrisDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, BOOL open, int steps,
           DWORD delayMs) {
  if (steps < 1) return 0;
  EffectFrame f(dest, w, h);
  if (!f.Load(x, y, w, h, src, srcX, srcY)) return 0;
  const int diagonal = static_cast<int>(static_cast<unsigned>(std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h)));
  const int s = diagonal / steps;
  // Stops one step short, because the plain copy after the loop is the last step. For 800 x 480
  // the diagonal is 932, and 10 steps give s = 93: opening radii run from 93 to 837, closing ones
  // from 839 down to 95.
  for (int i = 1; i <= steps - 1; ++i) {
    if (open)
      IrisDib(f.B(), f.A(), f.Q(), w / 2, h / 2, s * i);
    else
      IrisDib(f.A(), f.B(), f.Q(), w / 2, h / 2, diagonal - s * i);
    f.Show(x, y, w, h);
    Pause(delayMs);
  }
  BitBlt(dest, x, y, w, h, src, 0, 0, SRCCOPY);
  return 0;
}

int FanWipeDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps, DWORD delayMs) {
  if (steps < 1) return 0;
  EffectFrame f(dest, w, h);
  if (!f.Load(x, y, w, h, src, srcX, srcY)) return 0;
  for (int i = 1; i <= steps; ++i) {
    // With a step count that divides 180, the last angle is exactly 180 and FanWipeDib copies the
    // new picture whole. Twenty steps of 9 degrees do so.
    FanWipeDib(f.A(), f.B(), f.Q(), 400, 240, (180 / steps) * i);
    f.Show(x, y, w, h);
    Pause(delayMs);
  }
  return 0;
}

int ZoomOutDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps, DWORD delayMs) {
  if (steps < 1) return 0;
  EffectFrame f(dest, w, h);
  if (!f.Load(x, y, w, h, src, srcX, srcY)) return 0;
  for (int i = 1; i <= steps; ++i) {
    // The old picture shrinks over the new one. For 800 x 480 and 10 steps, the width falls from
    // 720 to 0, and at 0 ZoomDib leaves only the new picture.
    ZoomDib(f.A(), f.B(), f.Q(), 400, 240, w - (w / steps) * i, h - (h / steps) * i);
    f.Show(x, y, w, h);
    Pause(delayMs);
  }
  return 0;
}

int RunActionEffect(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps) {
  if (steps < 1) return 0;
  EffectFrame f(dest, w, h);
  if (!f.Load(x, y, w, h, src, srcX, srcY)) return 0;
  for (int i = 1; i <= steps; ++i) {
    const DWORD started = GetTickCount();
    // Q carries over between steps, so corners the turned picture misses still show earlier turns,
    // or black at the start.
    RotateDibAtCentre(f.A(), f.B(), f.Q(), 400, 240, (360 / steps) * i);
    NKDbgPrintfW(u"\n\n +++++++++++Run ActionEffect in: %d", static_cast<int>(GetTickCount() - started));
    f.Show(x, y, w, h);
  }
  // Even a full turn leaves the picture slightly shrunk, so the source itself is copied last.
  BitBlt(dest, x, y, w, h, src, 0, 0, SRCCOPY);
  return 0;
}

int RotoZoomDC(HDC dest, int x, int y, int w, int h, HDC src, int srcX, int srcY, int steps, DWORD delayMs) {
  if (steps < 1) return 0;
  EffectFrame f(dest, w, h);
  if (!f.Load(x, y, w, h, src, srcX, srcY)) return 0;
  for (int i = 1; i <= steps; ++i) {
    const DWORD started = GetTickCount();
    // Dividing by steps + 1 keeps some of the old picture until the last step: with w 800 and 9
    // steps, 80 columns remain at 180 degrees. The copy after the loop then removes it.
    RotoZoomDib(f.A(), f.B(), f.Q(), 400, 240, w - (w / (steps + 1)) * i, h - (h / (steps + 1)) * i,
                (180 / steps) * i);
    f.Show(x, y, w, h);
    PauseIfQuick(started, delayMs);
  }
  BitBlt(dest, x, y, w, h, src, 0, 0, SRCCOPY);
  return 0;
}

namespace {

// An area of the frame in stored rows (row 0 at the bottom), ends excluded.
struct Area {
  int x0, y0, x1, y1;
  int W() const { return x1 - x0; }
  int H() const { return y1 - y0; }
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
  // Areas that do not meet come back with their ends reversed, which Empty reports.
  Area Within(int w, int h) const { return {std::max(x0, 0), std::max(y0, 0), std::min(x1, w), std::min(y1, h)}; }
};

// RotateAbout over a w x h frame whose A is black outside `picture`, then the
// transparent blit of Q, with both pictures only as large as the turn reaches:
// the pixels that land near the turned picture come from sources within a few
// pixels of it (the turn shrinks, so two sources meet on one target only when
// they are neighbours), and those are walked in the frame's own order, so every
// target ends as the whole frame's turn leaves it and Q is black elsewhere.
// Where a turn reads (`from`) and may write (`to`) in a w x h frame; the
// sizes already made positive. False when it draws nothing.
struct TurnAreas {
  Area from, to;
};
bool AreasOfTurn(int cx, int cy, int w, int h, int px, int py, int pw, int ph, const Turn& t, TurnAreas& a) {
  constexpr int kReach = 4;
  // Turns the picture's top-down rows into stored rows. With h 480, py 100 and ph 50, it covers
  // rows 330 to 379.
  const Area picture = Area{px, h - py - ph, px + pw, h - py}.Within(w, h);
  if (picture.Empty()) return false;
  a.from = Area{picture.x0 - kReach, picture.y0 - kReach, picture.x1 + kReach, picture.y1 + kReach}.Within(w, h);
  auto targetX = [&](int k, int r) { return (((k - cx) * t.kc - (r - cy) * t.ks) >> 8) + cx; };
  auto targetY = [&](int k, int r) { return (((k - cx) * t.ks + (r - cy) * t.kc) >> 8) + cy; };
  // The targets are linear in the source before the shift, so the corners bound them.
  Area to{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int k : {a.from.x0, a.from.x1 - 1})
    for (int r : {a.from.y0, a.from.y1 - 1}) {
      // The ends are excluded, so the column bound needs 1 for the pixel and 1 more for the
      // neighbour written beside it.
      to.x0 = std::min(to.x0, targetX(k, r)), to.x1 = std::max(to.x1, targetX(k, r) + 2);  // and its neighbour
      to.y0 = std::min(to.y0, targetY(k, r)), to.y1 = std::max(to.y1, targetY(k, r) + 1);
    }
  a.to = to.Within(w, h);
  return !a.to.Empty();
}

int DrawTurned(int cx, int cy, HDC dest, int x, int y, int w, int h, HDC src, int px, int py, int pw, int ph,
               int angle) {
  if (w < 1 || h < 1) return 0;
  // A negative size copies the same pixels as its positive from the other corner.
  if (pw < 0) px += pw, x += pw, pw = -pw;
  if (ph < 0) py += ph, y += ph, ph = -ph;
  const Turn t = TurnFor(angle);
  TurnAreas areas;
  if (!AreasOfTurn(cx, cy, w, h, px, py, pw, ph, t, areas)) return 0;
  const Area from = areas.from, to = areas.to;
  // These formulas must stay the same as those in AreasOfTurn. The size of Q comes from there, and
  // a differing target could be written outside its memory.
  auto targetX = [&](int k, int r) { return (((k - cx) * t.kc - (r - cy) * t.ks) >> 8) + cx; };
  auto targetY = [&](int k, int r) { return (((k - cx) * t.ks + (r - cy) * t.kc) >> 8) + cy; };

  // Owns one bitmap and the DC it is selected into. `old` is set only when both were made and the
  // selection worked, so Read uses it as the test for success.
  struct Picture {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    Picture(HDC like, int width, int height) : bitmap(CreateDib24(like, width, height)), dc(CreateCompatibleDC(like)) {
      if (bitmap && dc) old = SelectObject(dc, bitmap);
    }
    ~Picture() {
      if (dc) {
        if (old) SelectObject(dc, old);
        DeleteDC(dc);
      }
      if (bitmap) DeleteObject(bitmap);
    }
    bool Read(Dib& d) const {
      BITMAP bm{};
      if (!old || !ReadDib(bitmap, bm) || !bm.bmBits) return false;
      d = {static_cast<BYTE*>(bm.bmBits), bm.bmWidth, bm.bmHeight, bm.bmWidthBytes};
      return true;
    }
  };
  Picture a(dest, from.W(), from.H()), q(dest, to.W(), to.H());
  Dib da, dq;
  if (!a.Read(da) || !q.Read(dq)) return 0;
  // DC rows run top down: the area's top row is frame row h - y1.
  if (!BitBlt(a.dc, px - from.x0, py - (h - from.y1), pw, ph, src, x, y, SRCCOPY)) return 0;
  static const BYTE kBlack[3] = {0, 0, 0};
  for (int r = from.y0; r < from.y1; ++r) {
    for (int k = from.x0; k < from.x1; ++k) {
      const int tx = targetX(k, r), ty = targetY(k, r);
      // Tests against the whole frame and not `to`, as CopyPair would. A target inside the frame
      // also lies inside `to`, so the offsets below stay within Q.
      if (tx < 0 || tx >= w || ty < 0 || ty >= h) continue;
      std::memcpy(dq.Pixel(tx - to.x0, ty - to.y0), da.Pixel(k - from.x0, r - from.y0), 3);
      if (k + 1 < w && tx + 1 < w)
        std::memcpy(dq.Pixel(tx + 1 - to.x0, ty - to.y0), k + 1 < from.x1 ? da.Pixel(k + 1 - from.x0, r - from.y0) : kBlack, 3);
    }
  }
  // Q at (qx, qy) is drawn at (qx, qy), inside the w x h area at (x, y).
  const int left = std::max(to.x0, x), right = std::min(to.x1, x + w);
  // Stored rows become top-down rows again: with h 480, rows 100 to 199 lie between y 280 and 380.
  // The result is then cut to the destination area.
  const int top = std::max(h - to.y1, y), bottom = std::min(h - to.y0, y + h);
  if (right <= left || bottom <= top) return 0;
  // Black is transparent, so only the turned picture is drawn.
  TransparentImage(dest, left, top, right - left, bottom - top, q.dc, left - to.x0, top - (h - to.y1), right - left,
                   bottom - top, 0);
  return 0;
}

}  // namespace

int DrawRotatedDC(HDC dest, int x, int y, int w, int h, HDC src, int px, int py, int pw, int ph, int angle) {
  return DrawTurned(400, 245, dest, x, y, w, h, src, px, py, pw, ph, angle);
}

int DrawRotatedDCAlt(HDC dest, int x, int y, int w, int h, HDC src, int px, int py, int pw, int ph,
                     int angle) {
  return DrawTurned(400, 246, dest, x, y, w, h, src, px, py, pw, ph, angle);
}

// Tells which destination rectangle a turned drawing with the same arguments can touch, without
// drawing. It shares the sign handling and AreasOfTurn with DrawTurned, so a change to one has to
// be made in the other. An empty rectangle means nothing is drawn.
RECT RotatedDCArea(int x, int y, int w, int h, int px, int py, int pw, int ph, int angle, bool alt) {
  RECT none{0, 0, 0, 0};
  if (w < 1 || h < 1) return none;
  if (pw < 0) px += pw, x += pw, pw = -pw;
  if (ph < 0) py += ph, y += ph, ph = -ph;
  TurnAreas areas;
  if (!AreasOfTurn(400, alt ? 246 : 245, w, h, px, py, pw, ph, TurnFor(angle), areas)) return none;
  // The same clip as the drawing's last blit, in the destination's rows (top down).
  RECT r{std::max(areas.to.x0, x), std::max(h - areas.to.y1, y), std::min(areas.to.x1, x + w),
         std::min(h - areas.to.y0, y + h)};
  return r.right > r.left && r.bottom > r.top ? r : none;
}

void BuildColorRamp(COLORREF col0, COLORREF col1) {
  for (UINT i = 0; i < 256; ++i) {
    // Entry 255 is nearly col0 and entry 0 nearly col1. A channel of 255 reaches only 254, because
    // the sum is divided by 256.
    auto mix = [i](UINT c0, UINT c1) { return static_cast<BYTE>((c0 * i + c1 * (255 - i)) >> 8); };
    g_ColorRamp[i] = RGB(mix(GetRValue(col0), GetRValue(col1)), mix(GetGValue(col0), GetGValue(col1)),
                         mix(GetBValue(col0), GetBValue(col1)));
  }
}

// Returns a new 32-bit bitmap that the caller has to delete, or null on failure. The picture must
// not be selected in another DC, or it cannot be selected here.
HBITMAP TintDib(HBITMAP picture, double percent) {
  BITMAP bm{};
  if (!ReadDib(picture, bm) || bm.bmWidth < 1 || bm.bmHeight < 1) return nullptr;
  HDC pictureDc = CreateCompatibleDC(nullptr);
  HDC tintDc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = bm.bmWidth;
  info.bmiHeader.biHeight = bm.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP tinted = (pictureDc && tintDc) ? CreateDIBSection(tintDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                                         : nullptr;
  if (tinted && !bits) {
    DeleteObject(tinted);
    tinted = nullptr;
  }
  if (tinted) {
    HGDIOBJ oldPicture = SelectObject(pictureDc, picture);
    HGDIOBJ oldTint = SelectObject(tintDc, tinted);
    // The blit converts the picture to 32 bits, whatever its own depth.
    BitBlt(tintDc, 0, 0, bm.bmWidth, bm.bmHeight, pictureDc, 0, 0, SRCCOPY);
    SelectObject(tintDc, oldTint);
    SelectObject(pictureDc, oldPicture);
    // Held to 0..255, so a percentage outside 0..100 cannot wrap the channels.
    const int level = std::clamp(static_cast<int>(255 * percent / 100), 0, 255);
    auto* pixel = static_cast<DWORD*>(bits);
    // Rows of 32-bit pixels need no padding, so the whole picture can be walked as one array.
    const size_t count = static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight);
    for (size_t p = 0; p < count; ++p) {
      const UINT r = (pixel[p] >> 16) & 0xFF, g = (pixel[p] >> 8) & 0xFF, b = pixel[p] & 0xFF;
      // The weights add up to 255, so the brightness index stays within the ramp: white gives 255
      // * 255 >> 8, which is 254.
      const COLORREF t = g_ColorRamp[(54 * r + 182 * g + 19 * b) >> 8];
      // At 50 percent the level is 127, so a ramp tone of 200 over an own value of 100 gives 38200
      // >> 8, which is 149.
      auto mix = [level](UINT tone, UINT own) { return (tone * level + own * (255 - level)) >> 8; };
      pixel[p] = (mix(GetRValue(t), r) << 16) | (mix(GetGValue(t), g) << 8) | mix(GetBValue(t), b);
    }
  }
  if (pictureDc) DeleteDC(pictureDc);
  if (tintDc) DeleteDC(tintDc);
  return tinted;
}

// Tints the bitmap selected in `src`, which therefore has to be a memory DC, and draws it at (x,
// y) in the size of `area`. The shared ramp is rebuilt for these colours and stays so afterwards.
void DrawTintedScreen(HDC src, COLORREF col0, COLORREF col1, double percent, HDC dest, const RECT& area,
                      int x, int y) {
  BuildColorRamp(col0, col1);
  HBITMAP stand = CreateCompatibleBitmap(src, 800, 480);
  if (!stand) return;
  // The picture must leave the source DC before another DC can select it.
  HGDIOBJ picture = SelectObject(src, stand);
  HBITMAP tinted = (picture && GetObjectType(picture) == OBJ_BITMAP)
                       ? TintDib(static_cast<HBITMAP>(picture), percent)
                       : nullptr;
  if (picture) SelectObject(src, picture);
  DeleteObject(stand);
  if (!tinted) return;
  HDC work = CreateCompatibleDC(dest);
  if (work) {
    HGDIOBJ old = SelectObject(work, tinted);
    BitBlt(dest, x, y, area.right - area.left, area.bottom - area.top, work, 0, 0, SRCCOPY);
    SelectObject(work, old);
    DeleteDC(work);
  }
  DeleteObject(tinted);
}

// Copies part of the screen into a new bitmap, which the caller has to delete. Returns null when
// the rectangle is empty or lies wholly off the screen.
HBITMAP CaptureScreenRect(const RECT* rect) {
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return nullptr;
  HDC screen = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  if (!screen) return nullptr;
  // The rectangle is cut to the screen, so the bitmap can be smaller than asked for: columns -10
  // to 100 give one 100 wide that starts at screen column 0.
  const int left = std::max(0, static_cast<int>(rect->left));
  const int top = std::max(0, static_cast<int>(rect->top));
  const int right = std::min(GetDeviceCaps(screen, HORZRES), static_cast<int>(rect->right));
  const int bottom = std::min(GetDeviceCaps(screen, VERTRES), static_cast<int>(rect->bottom));
  HBITMAP bitmap = nullptr;
  if (right > left && bottom > top) {
    bitmap = CreateCompatibleBitmap(screen, right - left, bottom - top);
    HDC memory = bitmap ? CreateCompatibleDC(screen) : nullptr;
    if (memory) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      BitBlt(memory, 0, 0, right - left, bottom - top, screen, left, top, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
  }
  DeleteDC(screen);
  return bitmap;
}
