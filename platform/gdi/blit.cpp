// Bitmaps, raster operations, stretching, transparent and alpha blits, shapes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#include <immintrin.h>
#define HU_GDI_AVX512 1
#endif

#include "gdi/dib_watch.h"
#include "gdi/gdi_private.h"
#include "gdi/screen.h"
#include "kernel/memory.h"

namespace platform::gdi {
namespace {

// Applies a ternary raster operation bitwise to pattern, source and destination.
inline uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  switch (code) {
    case 0xCC: return s;
    case 0xEE: return s | d;
    case 0x88: return s & d;
    case 0x66: return s ^ d;
    case 0x33: return ~s;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFF;
  }
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i)
    if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

uint32_t BrushPixel(const DcObj& dc) {
  return dc.s.brush && !dc.s.brush->null ? PixelFromColor(dc.s.brush->color) : 0;
}

struct SourceView {
  PixelView view;
  std::unique_lock<std::mutex> lock;
  int dx = 0, dy = 0;
  bool ok = false;
};

// Opens the source DC, sharing the destination's lock when both are on one surface.
SourceView OpenSource(const DcPtr& dc) {
  SourceView sv;
  if (!dc) return sv;
  sv.view = ViewOf(dc);
  // Source coordinates are logical; these give the pixel position.
  sv.dx = dc->s.viewportOrg.x - dc->s.windowOrg.x + (dc->memory ? 0 : dc->surfaceOrigin.x);
  sv.dy = dc->s.viewportOrg.y - dc->s.windowOrg.y + (dc->memory ? 0 : dc->surfaceOrigin.y);
  sv.ok = sv.view.top != nullptr;
  return sv;
}

// Locks the surfaces under both DCs in one step, so two threads blitting
// between the same two surfaces in opposite directions cannot deadlock.
struct PairLock {
  std::unique_lock<std::mutex> a, b;
};
PairLock LockDcs(const DcPtr& d, const DcPtr& s) {
  PairLock p;
  std::mutex* x = d ? CanvasMutex(d) : nullptr;
  std::mutex* y = s ? CanvasMutex(s) : nullptr;
  if (x && y && x != y) {
    std::lock(*x, *y);
    p.a = std::unique_lock<std::mutex>(*x, std::adopt_lock);
    p.b = std::unique_lock<std::mutex>(*y, std::adopt_lock);
  } else if (x) {
    p.a = std::unique_lock<std::mutex>(*x);
  } else if (y) {
    p.b = std::unique_lock<std::mutex>(*y);
  }
  return p;
}

enum class Mode { Rop, Transparent, Alpha };

// One row of a raster operation; src(i) gives the i-th source pixel. The
// operation is chosen once per row, so each loop is plain and vectorises.
template <typename Src>
inline void RopRow(uint8_t code, uint32_t pat, Src src, uint32_t* dp, int n, uint32_t keep) {
  switch (code) {
    case 0xCC: for (int i = 0; i < n; ++i) dp[i] = src(i) & keep; return;
    case 0xEE: for (int i = 0; i < n; ++i) dp[i] = (src(i) | dp[i]) & keep; return;
    case 0x88: for (int i = 0; i < n; ++i) dp[i] = (src(i) & dp[i]) & keep; return;
    case 0x66: for (int i = 0; i < n; ++i) dp[i] = (src(i) ^ dp[i]) & keep; return;
    case 0x33: for (int i = 0; i < n; ++i) dp[i] = ~src(i) & keep; return;
    case 0xF0: for (int i = 0; i < n; ++i) dp[i] = pat & keep; return;
    case 0x00: for (int i = 0; i < n; ++i) dp[i] = 0; return;
    case 0xFF: for (int i = 0; i < n; ++i) dp[i] = keep; return;
  }
  for (int i = 0; i < n; ++i) dp[i] = Rop3(code, pat, src(i), dp[i]) & keep;
}

// Keyed row: a pixel is drawn unless its colour equals the key.
template <typename Src>
inline void KeyRow(uint32_t key, Src src, uint32_t* dp, int n, uint32_t keep) {
  for (int i = 0; i < n; ++i) {
    uint32_t s = src(i);
    if ((s & 0xFFFFFF) != key) dp[i] = s & keep;
  }
}

#if defined(HU_GDI_AVX512)
bool HaveAvx512() {
  static const bool have = __builtin_cpu_supports("avx512f");
  return have;
}

// Sixteen pixels a step, the row's end under a mask: the pixels that are not
// the key are stored under a mask, so the destination is not read at all.
// `stored` gathers the OR of the pixels stored.
__attribute__((target("avx512f"))) inline void KeyRow512(uint32_t key, const uint32_t* sp, uint32_t* dp, int n,
                                                         uint32_t keep, __m512i& stored) {
  const __m512i rgb = _mm512_set1_epi32(0x00FFFFFF), k = _mm512_set1_epi32(int(key)), kp = _mm512_set1_epi32(int(keep));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512i v = _mm512_and_si512(_mm512_loadu_si512(sp + i), kp);
    __mmask16 draw = _mm512_cmpneq_epi32_mask(_mm512_and_si512(v, rgb), k);
    _mm512_mask_storeu_epi32(dp + i, draw, v);
    stored = _mm512_mask_or_epi32(stored, draw, stored, v);
  }
  if (i < n) {
    __mmask16 in = __mmask16((1u << (n - i)) - 1);
    __m512i v = _mm512_and_si512(_mm512_maskz_loadu_epi32(in, sp + i), kp);
    __mmask16 draw = _mm512_mask_cmpneq_epi32_mask(in, _mm512_and_si512(v, rgb), k);
    _mm512_mask_storeu_epi32(dp + i, draw, v);
    stored = _mm512_mask_or_epi32(stored, draw, stored, v);
  }
}

// A copy that clears the alpha byte, sixteen pixels a step. The stores are
// aligned to cache lines (a masked head first): a store across two lines
// costs two. Lines 1 KiB ahead are fetched early, for reading and for
// writing (into the next row when the rows lie end to end): a full-screen
// copy streams through the outer cache, and waits less so.
__attribute__((target("avx512f"))) inline void MaskedCopy512(const uint32_t* sp, uint32_t* dp, int n, uint32_t keep,
                                                             __m512i& stored) {
  const __m512i kp = _mm512_set1_epi32(int(keep));
  int i = std::min(n, int(((64 - (reinterpret_cast<uintptr_t>(dp) & 63)) & 63) / 4));
  if (i > 0) {
    __mmask16 in = __mmask16((1u << i) - 1);
    __m512i v = _mm512_and_si512(_mm512_maskz_loadu_epi32(in, sp), kp);
    _mm512_mask_storeu_epi32(dp, in, v);
    stored = _mm512_or_si512(stored, v);
  }
  for (; i + 16 <= n; i += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(sp + i + 256), _MM_HINT_T0);
    __builtin_prefetch(dp + i + 256, 1, 3);
    __m512i v = _mm512_and_si512(_mm512_loadu_si512(sp + i), kp);
    _mm512_store_si512(reinterpret_cast<__m512i*>(dp + i), v);
    stored = _mm512_or_si512(stored, v);
  }
  if (i < n) {
    __mmask16 in = __mmask16((1u << (n - i)) - 1);
    __m512i v = _mm512_and_si512(_mm512_maskz_loadu_epi32(in, sp + i), kp);
    _mm512_mask_storeu_epi32(dp + i, in, v);
    stored = _mm512_or_si512(stored, v);
  }
}

// The same two for one row alone.
__attribute__((target("avx512f"))) void KeyRow512(uint32_t key, const uint32_t* sp, uint32_t* dp, int n, uint32_t keep) {
  __m512i stored = _mm512_setzero_si512();
  KeyRow512(key, sp, dp, n, keep, stored);
}
__attribute__((target("avx512f"))) void MaskedCopy512(const uint32_t* sp, uint32_t* dp, int n, uint32_t keep) {
  __m512i stored = _mm512_setzero_si512();
  MaskedCopy512(sp, dp, n, keep, stored);
}
#endif

// Wide steps give the pixel-by-pixel result unless the destination runs less
// than a step ahead of the source on one surface.
inline bool StepsAreSafe(const uint32_t* sp, const uint32_t* dp, int n, int step) {
  return sp + n <= dp || dp + n <= sp || dp <= sp || dp >= sp + step;
}

// A block of equal rows on both sides; strides in bytes (negative for
// bottom-up bitmaps).
struct Rows {
  const uint8_t* sp;
  ptrdiff_t ss;
  uint8_t* dp;
  ptrdiff_t ds;
  int n, count;
  const uint32_t* Src(int y) const { return reinterpret_cast<const uint32_t*>(sp + y * ss); }
  uint32_t* Dst(int y) const { return reinterpret_cast<uint32_t*>(dp + y * ds); }
};

#if defined(HU_GDI_AVX512)
// Processors without the sixteen-pixel steps: eight pixels a step, the row's
// end pixel by pixel, with the same results.

__attribute__((target("avx2"))) inline uint32_t OrOfLanes(__m256i v) {
  __m128i o = _mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  o = _mm_or_si128(o, _mm_shuffle_epi32(o, 0x4E));
  o = _mm_or_si128(o, _mm_shuffle_epi32(o, 0xB1));
  return uint32_t(_mm_cvtsi128_si32(o));
}

// One keyed step of eight pixels: a step of key pixels alone is not stored, a
// step with none is stored whole, any other keeps the destination's key lanes
// as they are.
template <bool kMaskAlpha, bool kGather>
__attribute__((target("avx2"), always_inline)) inline void KeyStep256(__m256i k, const uint32_t* sp, uint32_t* dp,
                                                                      __m256i& stored) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp)),
                c = _mm256_and_si256(v, _mm256_set1_epi32(0x00FFFFFF));
  const __m256i hit = _mm256_cmpeq_epi32(c, k), out = kMaskAlpha ? c : v;
  const int hits = _mm256_movemask_ps(_mm256_castsi256_ps(hit));
  if (hits == 0xFF) return;
  __m256i* at = reinterpret_cast<__m256i*>(dp);
  _mm256_storeu_si256(at, hits ? _mm256_blendv_epi8(out, _mm256_loadu_si256(at), hit) : out);
  if (kGather) stored = _mm256_or_si256(stored, _mm256_andnot_si256(hit, out));
}

// Keyed rows, eight pixels a step. With source and destination apart, a row's
// end is one more step over its last eight pixels: keying a pixel twice gives
// what once does.
template <bool kMaskAlpha, bool kGather>
__attribute__((target("avx2"))) uint32_t KeyRows256(uint32_t key, const Rows& r, bool apart) {
  const __m256i k = _mm256_set1_epi32(int(key));
  __m256i stored = _mm256_setzero_si256();
  uint32_t rest = 0;
  const int n = r.n, whole = n & ~7;
  const bool endStep = apart && whole < n && n >= 8;
  for (int y = 0; y < r.count; ++y) {
    const uint32_t* sp = r.Src(y);
    uint32_t* dp = r.Dst(y);
    for (int i = 0; i < whole; i += 8) KeyStep256<kMaskAlpha, kGather>(k, sp + i, dp + i, stored);
    if (endStep) KeyStep256<kMaskAlpha, kGather>(k, sp + n - 8, dp + n - 8, stored);
    for (int i = endStep ? n : whole; i < n; ++i) {
      const uint32_t v = sp[i], c = v & 0xFFFFFF;
      if (c == key) continue;
      dp[i] = kMaskAlpha ? c : v;
      if (kGather) rest |= kMaskAlpha ? c : v;
    }
  }
  return kGather ? OrOfLanes(stored) | rest : 0;
}

__attribute__((target("avx2"))) uint32_t MaskedCopyRows256(const Rows& r, uint32_t keep) {
  const __m256i kp = _mm256_set1_epi32(int(keep));
  __m256i stored = _mm256_setzero_si256();
  uint32_t rest = 0;
  const int n = r.n, whole = n & ~7;
  for (int y = 0; y < r.count; ++y) {
    const uint32_t* sp = r.Src(y);
    uint32_t* dp = r.Dst(y);
    for (int i = 0; i < whole; i += 8) {
      const __m256i v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp + i)), kp);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp + i), v);
      stored = _mm256_or_si256(stored, v);
    }
    for (int i = whole; i < n; ++i) rest |= dp[i] = sp[i] & keep;
  }
  return OrOfLanes(stored) | rest;
}
#endif

// A 0xCC copy of contiguous pixels with the alpha byte masked.
inline void MaskedCopy(const uint32_t* sp, uint32_t* dp, int n, uint32_t keep) {
#if defined(HU_GDI_AVX512)
  if (HaveAvx512() && StepsAreSafe(sp, dp, n, 16)) {
    MaskedCopy512(sp, dp, n, keep);
    return;
  }
  if (HaveAvx2() && StepsAreSafe(sp, dp, n, 8)) {
    MaskedCopyRows256(Rows{reinterpret_cast<const uint8_t*>(sp), 0, reinterpret_cast<uint8_t*>(dp), 0, n, 1}, keep);
    return;
  }
#endif
  RopRow(0xCC, 0, [sp](int i) { return sp[i]; }, dp, n, keep);
}

// The same over contiguous source pixels, four at a time: one compare of the
// whole pixel (alpha byte masked) and a select, no branch per pixel.
inline void KeyRowContiguous(uint32_t key, const uint32_t* sp, uint32_t* dp, int n, uint32_t keep) {
  int i = 0;
#if defined(HU_GDI_AVX512)
  if (HaveAvx512() && StepsAreSafe(sp, dp, n, 16)) {
    KeyRow512(key, sp, dp, n, keep);
    return;
  }
  if (HaveAvx2() && StepsAreSafe(sp, dp, n, 8) && (keep == 0xFFFFFFFF || keep == 0x00FFFFFF)) {
    const Rows row{reinterpret_cast<const uint8_t*>(sp), 0, reinterpret_cast<uint8_t*>(dp), 0, n, 1};
    if (keep == 0xFFFFFFFF) KeyRows256<false, false>(key, row, false);
    else KeyRows256<true, false>(key, row, false);
    return;
  }
#endif
#if defined(__SSE2__)
  // Source and destination may be one surface: vector steps only where four
  // pixels of each cannot overlap, so the result is the pixel-by-pixel one.
  if (sp + n <= dp || dp + n <= sp || sp >= dp + 4 || dp >= sp + 4) {
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF), k = _mm_set1_epi32(int(key)), kp = _mm_set1_epi32(int(keep));
    for (; i + 4 <= n; i += 4) {
      __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp + i));
      __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp + i));
      __m128i hit = _mm_cmpeq_epi32(_mm_and_si128(s, rgb), k);
      __m128i out = _mm_or_si128(_mm_and_si128(hit, d), _mm_andnot_si128(hit, _mm_and_si128(s, kp)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dp + i), out);
    }
  }
#endif
  KeyRow(key, [sp, i](int j) { return sp[i + j]; }, dp + i, n - i, keep);
}

// Whether the bytes read and the bytes written are apart, so the rows may be
// done in any order and any step with the row-by-row result.
bool Apart(const Rows& r) {
  auto span = [&r](const uint8_t* p, ptrdiff_t s, const uint8_t*& lo, const uint8_t*& hi) {
    const uint8_t* last = p + ptrdiff_t(r.count - 1) * s;
    lo = std::min(p, last);
    hi = std::max(p, last) + size_t(r.n) * 4;
  };
  const uint8_t *slo, *shi, *dlo, *dhi;
  span(r.sp, r.ss, slo, shi);
  span(r.dp, r.ds, dlo, dhi);
  return shi <= dlo || dhi <= slo;
}

#if defined(HU_GDI_AVX512)
// Sixteen pixels a step, the row's end under a mask; what is compared is also
// what a window surface stores (its X byte cleared), and the OR of the pixels
// stored is gathered only where asked. A step of key pixels alone stores
// nothing: a masked store with no lane set costs about what a store does.
template <bool kMaskAlpha, bool kGather>
__attribute__((target("avx512f"))) uint32_t KeyRows512(uint32_t key, const Rows& r) {
  const __m512i rgb = _mm512_set1_epi32(0x00FFFFFF), k = _mm512_set1_epi32(int(key));
  __m512i stored = _mm512_setzero_si512();
  const int n = r.n, whole = n & ~15;
  const __mmask16 tail = __mmask16((1u << (n & 15)) - 1);
  for (int y = 0; y < r.count; ++y) {
    const uint32_t* sp = r.Src(y);
    uint32_t* dp = r.Dst(y);
    for (int i = 0; i < whole; i += 16) {
      const __m512i v = _mm512_loadu_si512(sp + i), c = _mm512_and_si512(v, rgb);
      const __mmask16 draw = _mm512_cmpneq_epi32_mask(c, k);
      if (draw) _mm512_mask_storeu_epi32(dp + i, draw, kMaskAlpha ? c : v);
      if (kGather) stored = _mm512_mask_or_epi32(stored, draw, stored, kMaskAlpha ? c : v);
    }
    if (tail) {
      const __m512i v = _mm512_maskz_loadu_epi32(tail, sp + whole), c = _mm512_and_si512(v, rgb);
      const __mmask16 draw = _mm512_mask_cmpneq_epi32_mask(tail, c, k);
      if (draw) _mm512_mask_storeu_epi32(dp + whole, draw, kMaskAlpha ? c : v);
      if (kGather) stored = _mm512_mask_or_epi32(stored, draw, stored, kMaskAlpha ? c : v);
    }
  }
  return kGather ? uint32_t(_mm512_reduce_or_epi32(stored)) : 0;
}
__attribute__((target("avx512f"))) uint32_t MaskedCopyRows512(const Rows& r, uint32_t keep) {
  __m512i stored = _mm512_setzero_si512();
  for (int y = 0; y < r.count; ++y) MaskedCopy512(r.Src(y), r.Dst(y), r.n, keep, stored);
  return uint32_t(_mm512_reduce_or_epi32(stored));
}
#endif

// The OR of the block's destination pixels, where the copy did not gather it.
uint32_t OrOfDestination(const Rows& r) {
  uint32_t all = 0;
  for (int y = 0; y < r.count; ++y)
    for (int i = 0; i < r.n; ++i) all |= r.Dst(y)[i];
  return all;
}

// Keyed rows, top to bottom; set up once for the block, not once a row. With
// `stored`, it gets (at least) the OR of the pixels stored.
void KeyBlock(uint32_t key, const Rows& r, uint32_t keep, uint32_t* stored) {
#if defined(HU_GDI_AVX512)
  if (HaveAvx512() && Apart(r) && (keep == 0xFFFFFFFF || keep == 0x00FFFFFF)) {
    const bool mask = keep != 0xFFFFFFFF;
    uint32_t all = mask ? (stored ? KeyRows512<true, true>(key, r) : KeyRows512<true, false>(key, r))
                        : (stored ? KeyRows512<false, true>(key, r) : KeyRows512<false, false>(key, r));
    if (stored) *stored |= all;
    return;
  }
  if (HaveAvx2() && Apart(r) && (keep == 0xFFFFFFFF || keep == 0x00FFFFFF)) {
    const bool mask = keep != 0xFFFFFFFF;
    uint32_t all = mask ? (stored ? KeyRows256<true, true>(key, r, true) : KeyRows256<true, false>(key, r, true))
                        : (stored ? KeyRows256<false, true>(key, r, true) : KeyRows256<false, false>(key, r, true));
    if (stored) *stored |= all;
    return;
  }
#endif
  for (int y = 0; y < r.count; ++y) KeyRowContiguous(key, r.Src(y), r.Dst(y), r.n, keep);
  if (stored) *stored |= OrOfDestination(r);
}

// Copied rows, top to bottom (overlapping rows of one bitmap keep that order);
// apart rows of whole bitmap width go as one copy.
void CopyBlock(const Rows& r, uint32_t keep, uint32_t* stored) {
  const size_t bytes = size_t(r.n) * 4;
  if (keep == 0xFFFFFFFF && (!stored || !((HaveAvx512() || HaveAvx2()) && Apart(r)))) {
    if (!Apart(r)) {
      for (int y = 0; y < r.count; ++y) std::memmove(r.Dst(y), r.Src(y), bytes);
    } else if (r.ss == r.ds && r.ss == ptrdiff_t(bytes)) {
      std::memcpy(r.Dst(0), r.Src(0), bytes * size_t(r.count));  // the rows lie end to end on both sides
    } else {
      for (int y = 0; y < r.count; ++y) std::memcpy(r.Dst(y), r.Src(y), bytes);
    }
    if (stored) *stored |= OrOfDestination(r);
    return;
  }
#if defined(HU_GDI_AVX512)
  if (HaveAvx512() && Apart(r)) {
    uint32_t all = MaskedCopyRows512(r, keep);
    if (stored) *stored |= all;
    return;
  }
  if (HaveAvx2() && Apart(r)) {
    uint32_t all = MaskedCopyRows256(r, keep);
    if (stored) *stored |= all;
    return;
  }
#endif
  for (int y = 0; y < r.count; ++y) MaskedCopy(r.Src(y), r.Dst(y), r.n, keep);
  if (stored) *stored |= OrOfDestination(r);
}

// The one blit loop: every destination pixel inside the clip maps to a source
// pixel; pixels whose source lies outside the source are not drawn.
// `srcClean`: every X byte of the source is known to be 0.
void Blit(Canvas& c, int x, int y, int w, int h, const PixelView* src, int sx, int sy, int sw, int sh, Mode mode,
          uint32_t rop, uint32_t key, BLENDFUNCTION bf, bool halftone, bool srcClean) {
  if (w == 0 || h == 0) return;
  bool mirrorX = (w < 0) != (sw < 0), mirrorY = (h < 0) != (sh < 0);
  if (w < 0) { x += w; w = -w; }
  if (h < 0) { y += h; h = -h; }
  if (sw < 0) { sx += sw; sw = -sw; }
  if (sh < 0) { sy += sh; sh = -sh; }
  RECT dst{x + c.ox, y + c.oy, x + c.ox + w, y + c.oy + h};
  uint8_t code = uint8_t(rop >> 16);
  uint32_t pat = BrushPixel(*c.dc);
  bool same = src && w == sw && h == sh && !mirrorX && !mirrorY;
  bool usesSrc = mode != Mode::Rop || (((code >> 2) ^ code) & 0x33) != 0;
  uint32_t keep = c.maskAlpha ? 0x00FFFFFF : 0xFFFFFFFF;
  auto colOf = [&](int dx) {
    int rx = mirrorX ? w - 1 - dx : dx;
    return same ? sx + rx : (sw ? sx + int((int64_t(rx) * 2 + 1) * sw / (int64_t(w) * 2)) : sx);
  };
  // 32-bit pixels on both sides, no box filter: rows go through plain loops.
  bool rows32 = c.view.bpp == 32 && mode != Mode::Alpha &&
                (!usesSrc || (src->bpp == 32 && !(halftone && (sw > w || sh > h))));
  // Scaled or mirrored: the source column of each destination column, worked
  // out once per blit, and the destination span whose source lies inside.
  std::vector<int> cols;
  int validLeft = dst.left, validRight = dst.right;
  if (rows32 && usesSrc && !same) {
    cols.resize(size_t(w));
    validLeft = dst.right;
    validRight = dst.left;
    for (int dx = 0; dx < w; ++dx) {
      int scol = colOf(dx);
      cols[size_t(dx)] = scol;
      if (scol >= 0 && scol < src->width) {
        validLeft = std::min(validLeft, dst.left + dx);
        validRight = std::max(validRight, dst.left + dx + 1);
      }
    }
  } else if (rows32 && usesSrc) {
    validLeft = std::max(dst.left, dst.left - sx);
    validRight = std::min(dst.right, dst.left + src->width - sx);
  }
  // Unscaled keyed blits and copies go a clip rectangle at a time.
  const bool blocks = rows32 && usesSrc && same && (mode == Mode::Transparent || code == 0xCC);
  // A memory bitmap's X bytes stay known to be 0 if what is stored keeps them so.
  BitmapObj* bitmap = c.dc->memory && c.dc->s.bitmap->alphaClean ? c.dc->s.bitmap.get() : nullptr;
  uint32_t stored = 0;
  if (bitmap) {
    bool keeps = blocks || (!usesSrc ? mode == Mode::Rop && (code == 0x00 || code == 0xF0 || code == 0xAA)
                                     : srcClean && mode != Mode::Alpha &&
                                           (mode == Mode::Transparent || code == 0xCC || code == 0xEE ||
                                            code == 0x88 || code == 0x66));
    if (!keeps) bitmap->alphaClean = false;
  }
  for (const RECT& clip : c.clip) {
    RECT r = Intersect(dst, clip);
    if (Empty(r)) continue;
    if (blocks) {
      // Destination rows whose source row lies inside the source and the given area.
      int top = std::max<int>(r.top, dst.top + std::max(0, sy) - sy);
      int bottom = std::min<int>(r.bottom, dst.top + std::min(src->height, sy + sh) - sy);
      int x0 = std::max<int>(r.left, validLeft), x1 = std::min<int>(r.right, validRight);
      if (bottom <= top || x1 <= x0) continue;
      Rows rows{reinterpret_cast<const uint8_t*>(src->Row32(sy + top - dst.top) + sx + (x0 - dst.left)), src->stride,
                reinterpret_cast<uint8_t*>(c.view.Row32(top) + x0), c.view.stride, x1 - x0, bottom - top};
      if (mode == Mode::Transparent) KeyBlock(key, rows, keep, bitmap && !srcClean ? &stored : nullptr);
      else CopyBlock(rows, keep, bitmap && !srcClean ? &stored : nullptr);
      continue;
    }
    for (int py = r.top; py < r.bottom; ++py) {
      int dy = py - dst.top;
      int ry = mirrorY ? h - 1 - dy : dy;
      int srow = same ? sy + ry : (sh ? sy + int((int64_t(ry) * 2 + 1) * sh / (int64_t(h) * 2)) : sy);
      if (usesSrc && (!src || srow < 0 || srow >= src->height || srow < sy || srow >= sy + sh)) continue;
      if (rows32) {
        int x0 = std::max<int>(r.left, validLeft), x1 = std::min<int>(r.right, validRight);
        if (x1 <= x0) continue;
        uint32_t* dp = c.view.Row32(py) + x0;
        int n = x1 - x0;
        if (!usesSrc) {
          RopRow(code, pat, [](int) { return 0u; }, dp, n, keep);
          continue;
        }
        const uint32_t* row = src->Row32(srow);
        if (same) {
          const uint32_t* sp = row + sx + (x0 - dst.left);
          if (mode == Mode::Transparent) {
            KeyRowContiguous(key, sp, dp, n, keep);
          } else if (code == 0xCC && !c.maskAlpha) {
            std::memmove(dp, sp, size_t(n) * 4);
          } else if (code == 0xCC) {
            MaskedCopy(sp, dp, n, keep);
          } else {
            RopRow(code, pat, [sp](int i) { return sp[i]; }, dp, n, keep);
          }
        } else {
          const int* map = cols.data() + (x0 - dst.left);
          auto at = [row, map](int i) { return row[map[i]]; };
          if (mode == Mode::Transparent) KeyRow(key, at, dp, n, keep);
          else RopRow(code, pat, at, dp, n, keep);
        }
        continue;
      }
      if (same && usesSrc && (mode == Mode::Transparent || (mode == Mode::Rop && code == 0xCC)) &&
          ((src->bpp == 24 && (c.view.bpp == 32 || c.view.bpp == 24)) || (src->bpp == 32 && c.view.bpp == 24))) {
        // Unscaled copies and keyed blits of 24-bit pixels, and of 32-bit ones into
        // 24-bit rows, as the loop below leaves them, read straight from the rows' bytes.
        const uint8_t* from = src->top + srow * src->stride;
        const bool from32 = src->bpp == 32;
        const int x0 = std::max<int>(r.left, dst.left - sx), x1 = std::min<int>(r.right, dst.left + src->width - sx);
        uint8_t* to = c.view.top + py * c.view.stride;
        for (int px = x0; px < x1; ++px) {
          const int col = sx + px - dst.left;
          const uint8_t* p = from + ptrdiff_t(col) * 3;
          const uint32_t v = from32 ? reinterpret_cast<const uint32_t*>(from)[col]
                                    : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
          if (mode == Mode::Transparent && (v & 0xFFFFFF) == key) continue;
          if (c.view.bpp == 32) {
            reinterpret_cast<uint32_t*>(to)[px] = v & keep;
          } else {
            uint8_t* q = to + ptrdiff_t(px) * 3;
            q[0] = uint8_t(v), q[1] = uint8_t(v >> 8), q[2] = uint8_t(v >> 16);
          }
        }
        continue;
      }
      for (int px = r.left; px < r.right; ++px) {
        int dx = px - dst.left;
        int rx = mirrorX ? w - 1 - dx : dx;
        int scol = colOf(dx);
        uint32_t s = 0;
        if (usesSrc) {
          if (scol < 0 || scol >= src->width) continue;
          if (halftone && (sw > w || sh > h)) {
            // Box average of the source area that maps onto this pixel.
            int ax0 = sx + int(int64_t(rx) * sw / w), ax1 = std::max(ax0 + 1, sx + int(int64_t(rx + 1) * sw / w));
            int ay0 = sy + int(int64_t(ry) * sh / h), ay1 = std::max(ay0 + 1, sy + int(int64_t(ry + 1) * sh / h));
            ax0 = std::max(ax0, 0); ay0 = std::max(ay0, 0);
            ax1 = std::min(ax1, src->width); ay1 = std::min(ay1, src->height);
            uint32_t sum[4] = {0, 0, 0, 0}, n = 0;
            for (int yy = ay0; yy < ay1; ++yy)
              for (int xx = ax0; xx < ax1; ++xx, ++n) {
                uint32_t v = src->Get(xx, yy);
                for (int k = 0; k < 4; ++k) sum[k] += (v >> (k * 8)) & 0xFF;
              }
            if (n == 0) continue;
            for (int k = 0; k < 4; ++k) s |= ((sum[k] + n / 2) / n) << (k * 8);
          } else {
            s = src->Get(scol, srow);
          }
        }
        uint32_t d = c.view.Get(px, py);
        uint32_t out;
        if (mode == Mode::Transparent) {
          if ((s & 0xFFFFFF) == key) continue;
          out = s;
        } else if (mode == Mode::Alpha) {
          uint32_t ca = bf.SourceConstantAlpha;
          uint32_t sa = (bf.AlphaFormat & AC_SRC_ALPHA) ? (s >> 24) : 255;
          uint32_t fa = sa * ca / 255;  // source weight
          out = 0;
          for (int k = 0; k < 4; ++k) {
            uint32_t sc = (s >> (k * 8)) & 0xFF, dc = (d >> (k * 8)) & 0xFF;
            if (k == 3 && !(bf.AlphaFormat & AC_SRC_ALPHA)) sc = 255;
            // Per-pixel alpha means premultiplied colour.
            uint32_t v = (bf.AlphaFormat & AC_SRC_ALPHA) ? (sc * ca + dc * (255 - fa) + 127) / 255
                                                         : (sc * ca + dc * (255 - ca) + 127) / 255;
            out |= std::min<uint32_t>(v, 255) << (k * 8);
          }
        } else {
          out = Rop3(code, pat, s, d);
        }
        c.view.Put(px, py, out & keep);
      }
    }
  }
  if (bitmap && blocks && (stored & 0xFF000000)) bitmap->alphaClean = false;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

// --- bitmaps ---
namespace {
std::atomic<DibFreedWatcher> g_dibFreed{nullptr};
}

void platform::gdi::SetDibFreedWatcher(DibFreedWatcher watcher) { g_dibFreed.store(watcher); }

namespace {

// From this size on, a fresh picture buffer is worth asking the kernel to fill in
// whole (on a virtual machine a page fault costs far more than writing the page).
constexpr size_t kLargeBytes = size_t(1) << 20;

// `words` cleared pixels in `v`, its pages made present in one call rather than
// faulted in one by one as they are cleared.
void AssignCleared(std::vector<uint32_t>& v, size_t words) {
  if (words * sizeof(uint32_t) < kLargeBytes || v.capacity() >= words) {
    v.assign(words, 0u);
    return;
  }
  std::vector<uint32_t>().swap(v);
  v.reserve(words);
  platform::PrefaultForWrite(v.data(), words * sizeof(uint32_t));
  v.assign(words, 0u);
}

// Guards the links between a surface and the memory bitmap sharing its pixels
// (taken after a surface's own lock, never before it).
std::mutex& ShareMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// The bitmap gets its own copy of the surface's pixels; the share mutex is held.
void PayShare(Surface& s) {
  auto* b = static_cast<BitmapObj*>(s.sharer);
  std::memcpy(b->storage.data(), s.pixels.data(), std::min(b->storage.size(), s.pixels.size()) * 4);
  b->owedTo.reset();
  b->owedSurface = nullptr;
  b->pending.store(BitmapObj::kNone, std::memory_order_release);
  s.sharer = nullptr;
  s.shared.store(false, std::memory_order_release);
}

// A memory bitmap's picture goes to a whole window surface of its size by
// exchanging their buffers, not by copying: its X bytes must be 0 already.
bool HandOver(const DcPtr& dest, int x, int y, int w, int h, const DcPtr& src, int sx, int sy) {
  if (dest->memory || !src->memory || dest->s.hasUserClip || src->s.hasUserClip) return false;
  Surface& s = *dest->surface;
  BitmapObj& b = *src->s.bitmap;
  if (b.stock || b.dib || b.bpp != 32 || !b.topDown || b.strideBytes != b.width * 4 || !b.alphaClean) return false;
  // The screen's own planes are written outside any DC too.
  if (IsScreenSurface(dest->surface.get())) return false;
  if (x + dest->s.viewportOrg.x - dest->s.windowOrg.x + dest->surfaceOrigin.x != 0 ||
      y + dest->s.viewportOrg.y - dest->s.windowOrg.y + dest->surfaceOrigin.y != 0 ||
      sx + src->s.viewportOrg.x - src->s.windowOrg.x != 0 || sy + src->s.viewportOrg.y - src->s.windowOrg.y != 0)
    return false;
  if (w != b.width || h != b.height) return false;
  bool whole = false;
  for (const RECT& r : dest->surfaceClip) whole = whole || (r.left <= 0 && r.top <= 0 && r.right >= w && r.bottom >= h);
  if (!whole) return false;
  {
    std::lock_guard<std::mutex> g(ShareMutex());
    if (b.pending.load() == BitmapObj::kOwed && b.owedSurface == &s) return true;  // the window shows it already
  }
  Settle(b);
  std::lock_guard<std::mutex> g(s.mutex);
  if (s.width != w || s.height != h || s.pixels.size() != b.storage.size()) return false;
  PrepareSurfaceWrite(s);
  std::lock_guard<std::mutex> share(ShareMutex());
  s.pixels.swap(b.storage);
  s.sharer = &b;
  s.shared.store(true, std::memory_order_release);
  b.owedTo = dest->surface;
  b.owedSurface = &s;
  b.pending.store(BitmapObj::kOwed, std::memory_order_release);
  return true;
}

// Freed full-screen pixel buffers, at most two, taken by the next bitmap of
// that size: a paint's fresh frame then costs no page faults.
struct BufferPool {
  std::mutex mutex;
  std::vector<std::vector<uint32_t>> buffers;
};
BufferPool& Pool() {
  static BufferPool* pool = new BufferPool;
  return *pool;
}
constexpr size_t kPooledWords = size_t(kScreenWidth) * kScreenHeight;

bool TakePooled(std::vector<uint32_t>& out, size_t words) {
  if (words != kPooledWords) return false;
  BufferPool& p = Pool();
  std::lock_guard<std::mutex> g(p.mutex);
  if (p.buffers.empty()) return false;
  out.swap(p.buffers.back());
  p.buffers.pop_back();
  return true;
}

void GivePooled(std::vector<uint32_t>& buffer) {
  if (buffer.size() != kPooledWords) return;
  BufferPool& p = Pool();
  std::lock_guard<std::mutex> g(p.mutex);
  if (p.buffers.size() < 2) p.buffers.push_back(std::move(buffer));
}

}  // namespace

platform::gdi::Surface::~Surface() {
  std::lock_guard<std::mutex> g(ShareMutex());
  if (sharer) PayShare(*this);
}

void platform::gdi::PrepareSurfaceWrite(Surface& s) {
  if (!s.shared.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> g(ShareMutex());
  if (s.sharer) PayShare(s);
}

void platform::gdi::Settle(BitmapObj& b) {
  int pending = b.pending.load(std::memory_order_acquire);
  if (pending == BitmapObj::kNone) return;
  if (pending == BitmapObj::kBlank) {
    AssignCleared(b.storage, b.Words());
    b.pending.store(BitmapObj::kNone, std::memory_order_release);
    return;
  }
  for (;;) {
    SurfacePtr s;
    {
      std::lock_guard<std::mutex> g(ShareMutex());
      if (b.pending.load() != BitmapObj::kOwed) return;
      s = b.owedTo.lock();
    }
    if (!s) {
      std::this_thread::yield();  // the surface is going: its destructor gives the copy
      continue;
    }
    std::lock_guard<std::mutex> g(s->mutex);
    std::lock_guard<std::mutex> share(ShareMutex());
    if (s->sharer == &b) PayShare(*s);
    return;
  }
}

void platform::gdi::Forgive(BitmapObj& b) {
  int pending = b.pending.load(std::memory_order_acquire);
  if (pending == BitmapObj::kNone) return;
  if (pending == BitmapObj::kBlank && b.storage.size() != b.Words()) AssignCleared(b.storage, b.Words());
  std::lock_guard<std::mutex> g(ShareMutex());
  if (b.pending.load() == BitmapObj::kOwed) {
    b.owedSurface->sharer = nullptr;
    b.owedSurface->shared.store(false, std::memory_order_release);
    b.owedTo.reset();
    b.owedSurface = nullptr;
  }
  b.pending.store(BitmapObj::kNone, std::memory_order_release);
}

platform::gdi::BitmapObj::~BitmapObj() {
  if (pending.load() == kOwed) {
    std::lock_guard<std::mutex> g(ShareMutex());
    if (owedSurface && owedSurface->sharer == this) {
      owedSurface->sharer = nullptr;
      owedSurface->shared.store(false, std::memory_order_release);
    }
  }
  if (DibFreedWatcher w = g_dibFreed.load(); w && dib && (picture || !storage.empty())) w(Bits(), Bytes());
  GivePooled(storage);
}

static HBITMAP MakeBitmap(int w, int h, int bpp, bool topDown, bool dib, const uint32_t* masks) {
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return nullptr;
  auto b = std::make_shared<BitmapObj>();
  b->width = w;
  b->height = h;
  b->bpp = bpp;
  b->topDown = topDown;
  b->dib = dib;
  int align = dib ? 4 : (bpp == 1 ? 2 : 4);
  b->strideBytes = ((w * bpp + 7) / 8 + align - 1) / align * align;
  if (masks) std::memcpy(b->masks, masks, sizeof b->masks);
  size_t words = b->Words();
  // A DIB section's memory is the caller's at once; other bitmaps get theirs, or
  // clear a reused one, when first touched (many are made and never drawn on).
  if (TakePooled(b->storage, words)) {
    if (dib) std::fill(b->storage.begin(), b->storage.end(), 0u);
  } else if (dib) {
    // A large one on memory of its own, which comes cleared and may be backed by
    // 2 MiB pages: its first writes fault a few times rather than once a page.
    if (words * sizeof(uint32_t) >= kLargeBytes) b->picture = TakePictureMemory(words, true);
    if (!b->picture) b->storage.assign(words, 0);
  }
  if (!dib) b->pending.store(BitmapObj::kBlank);
  return static_cast<HBITMAP>(InsertObject(b));
}

HBITMAP platform::gdi::CreatePictureDib(int w, int h, void** bits) {
  if (bits) *bits = nullptr;
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return nullptr;
  auto b = std::make_shared<BitmapObj>();
  b->width = w;
  b->height = h;
  b->dib = true;
  b->strideBytes = w * 4;
  b->picture = TakePictureMemory(size_t(w) * size_t(h));
  if (!b->picture) return nullptr;
  if (bits) *bits = b->Bits();
  return static_cast<HBITMAP>(InsertObject(b));
}

HBITMAP CreateCompatibleBitmap(HDC, int w, int h) { return MakeBitmap(w, h, 32, true, false, nullptr); }

HBITMAP CreateBitmap(int w, int h, UINT, UINT bpp, const void* bits) {
  int depth = bpp == 1 ? 1 : 32;
  HBITMAP hb = MakeBitmap(w, h, depth, true, false, nullptr);
  if (hb && bits) {
    auto b = LookupBitmap(hb);
    int srcStride = ((w * int(bpp) + 15) / 16) * 2;
    Settle(*b);
    if (int(bpp) == depth)
      for (int y = 0; y < h; ++y)
        std::memcpy(b->Bits() + size_t(y) * b->strideBytes, static_cast<const uint8_t*>(bits) + size_t(y) * srcStride,
                    std::min(srcStride, b->strideBytes));
    if (depth == 32) b->alphaClean = std::none_of(b->storage.begin(), b->storage.end(), [](uint32_t v) { return v >> 24; });
  }
  return hb;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int bpp = h.biBitCount;
  if (bpp != 16 && bpp != 24 && bpp != 32 && bpp != 1) return nullptr;
  uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
  if (bpp == 16) {
    masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
  }
  if (h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)) {
    std::memcpy(masks, info->bmiColors, sizeof masks);
    if (!masks[0] || !masks[1] || !masks[2]) return nullptr;
  } else if (h.biCompression != BI_RGB) {
    return nullptr;
  }
  if (h.biHeight == INT32_MIN) return nullptr;
  HBITMAP hb = MakeBitmap(h.biWidth, std::abs(h.biHeight), bpp, h.biHeight < 0, true, masks);
  if (!hb) return nullptr;
  if (bits) *bits = LookupBitmap(hb)->Bits();
  return hb;
}

static bool ReadInfo(const BITMAPINFO* info, int& bpp, bool& topDown, uint32_t masks[3]) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  bpp = h.biBitCount;
  topDown = h.biHeight < 0;
  masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
  if (bpp == 16) { masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x1F; }
  if (h.biCompression == BI_BITFIELDS) std::memcpy(masks, info->bmiColors, 12);
  return bpp == 16 || bpp == 24 || bpp == 32;
}

int GetDIBits(HDC, HBITMAP hb, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT) {
  auto b = LookupBitmap(hb);
  if (!b || !info) return 0;
  if (!bits) {
    info->bmiHeader.biWidth = b->width;
    info->bmiHeader.biHeight = b->height;
    info->bmiHeader.biBitCount = WORD(b->bpp);
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biSizeImage = DWORD(b->strideBytes) * b->height;
    return b->height;
  }
  PixelView out;
  bool topDown;
  if (!ReadInfo(info, out.bpp, topDown, out.masks)) return 0;
  Settle(*b);
  out.width = b->width;
  out.height = b->height;
  int stride = ((b->width * out.bpp + 31) / 32) * 4;
  PixelView in = b->View();
  int n = 0;
  for (UINT i = 0; i < lines && start + i < UINT(b->height); ++i, ++n) {
    int row = int(start + i);                            // scan line in the caller's order
    int y = topDown ? row : b->height - 1 - row;          // picture row
    out.top = static_cast<uint8_t*>(bits) + size_t(i) * stride;
    out.stride = 0;
    for (int x = 0; x < b->width; ++x) out.Put(x, 0, in.Get(x, y));
  }
  return n;
}

int SetDIBits(HDC, HBITMAP hb, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
  auto b = LookupBitmap(hb);
  if (!b || !info || !bits) return 0;
  PixelView in;
  bool topDown;
  if (!ReadInfo(info, in.bpp, topDown, in.masks)) return 0;
  int w = std::min<int>(info->bmiHeader.biWidth, b->width);
  int stride = ((info->bmiHeader.biWidth * in.bpp + 31) / 32) * 4;
  Settle(*b);
  PixelView out = b->View();
  int n = 0;
  for (UINT i = 0; i < lines && start + i < UINT(b->height); ++i, ++n) {
    int row = int(start + i);
    int y = topDown ? row : b->height - 1 - row;
    in.top = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits)) + size_t(i) * stride;
    for (int x = 0; x < w; ++x) out.Put(x, y, in.Get(x, 0) & 0xFFFFFF);
  }
  return n;
}

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int shh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (!info || !bits) return 0;
  PixelView in;
  bool topDown;
  if (!ReadInfo(info, in.bpp, topDown, in.masks)) return 0;
  in.width = info->bmiHeader.biWidth;
  in.height = std::abs(info->bmiHeader.biHeight);
  int stride = ((in.width * in.bpp + 31) / 32) * 4;
  auto* base = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
  in.top = topDown ? base : base + ptrdiff_t(in.height - 1) * stride;
  in.stride = topDown ? stride : -stride;
  Canvas c = OpenCanvas(hdc);
  if (!c.ok) return 0;
  Blit(c, x, y, w, h, &in, sx, sy, sw, shh, Mode::Rop, rop, 0, {}, c.dc->s.stretchMode == HALFTONE, false);
  return h;
}

HBITMAP platform::gdi::BitmapFromPicture(const Picture& p) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = p.width;
  bi.bmiHeader.biHeight = -p.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP hb = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (hb) std::memcpy(bits, p.pixels.data(), p.pixels.size() * 4);
  return hb;
}

// --- blits ---
namespace {

// Brings the memory bitmaps under both DCs up to date, before any surface lock is taken.
void SettleDcs(const DcPtr& dest, const DcPtr& src) {
  for (const DcPtr* dc : {&dest, &src})
    if (*dc && (*dc)->memory) Settle(*(*dc)->s.bitmap);
}

bool CleanSource(const DcPtr& dc) {
  return dc && (!dc->memory || (!dc->s.bitmap->dib && dc->s.bitmap->alphaClean));
}

// Whether a copy writes every pixel of the destination's memory bitmap from
// another memory bitmap, so what that bitmap held before does not matter.
bool CoversWholeBitmap(const DcPtr& d, int x, int y, int w, int h, const DcPtr& s, int sx, int sy) {
  if (!d || !s || !d->memory || !s->memory || d->s.hasUserClip || d->s.bitmap == s->s.bitmap) return false;
  const BitmapObj &db = *d->s.bitmap, &sb = *s->s.bitmap;
  if (db.stock || w != db.width || h != db.height || x + d->s.viewportOrg.x - d->s.windowOrg.x != 0 ||
      y + d->s.viewportOrg.y - d->s.windowOrg.y != 0)
    return false;
  int left = sx + s->s.viewportOrg.x - s->s.windowOrg.x, top = sy + s->s.viewportOrg.y - s->s.windowOrg.y;
  return left >= 0 && top >= 0 && left + w <= sb.width && top + h <= sb.height;
}

}  // namespace

// Each DC is looked up once a call, and the lookups handed down.
BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  uint8_t code = uint8_t(rop >> 16);
  bool usesSrc = (((code >> 2) ^ code) & 0x33) != 0;
  DcPtr d = LookupDc(dest), sdc = usesSrc ? LookupDc(src) : nullptr;
  if (code == 0xCC && d && sdc) {
    if (HandOver(d, x, y, w, h, sdc, sx, sy)) return TRUE;
    if (CoversWholeBitmap(d, x, y, w, h, sdc, sx, sy)) {
      Forgive(*d->s.bitmap);
      d->s.bitmap->alphaClean = true;  // what is copied decides
    }
  }
  SettleDcs(d, sdc);
  PairLock locks = LockDcs(d, sdc);
  Canvas c = OpenCanvas(d, false);
  if (!c.ok) return FALSE;
  if (!usesSrc) {
    Blit(c, x, y, w, h, nullptr, 0, 0, 0, 0, Mode::Rop, rop, 0, {}, false, false);
    return TRUE;
  }
  SourceView s = OpenSource(sdc);
  if (!s.ok) return FALSE;
  Blit(c, x, y, w, h, &s.view, sx + s.dx, sy + s.dy, w, h, Mode::Rop, rop, 0, {}, false, CleanSource(sdc));
  return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  uint8_t code = uint8_t(rop >> 16);
  if ((((code >> 2) ^ code) & 0x33) != 0) return FALSE;  // a source is not allowed
  return BitBlt(hdc, x, y, w, h, nullptr, 0, 0, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  DcPtr d = LookupDc(dest), sdc = LookupDc(src);
  SettleDcs(d, sdc);
  PairLock locks = LockDcs(d, sdc);
  Canvas c = OpenCanvas(d, false);
  if (!c.ok) return FALSE;
  SourceView s = OpenSource(sdc);
  if (!s.ok) return FALSE;
  Blit(c, x, y, w, h, &s.view, sx + s.dx, sy + s.dy, sw, sh, Mode::Rop, rop, 0, {}, c.dc->s.stretchMode == HALFTONE,
       CleanSource(sdc));
  return TRUE;
}

BOOL TransparentImage(HDC dest, int x, int y, int w, int h, HANDLE src, int sx, int sy, int sw, int sh,
                      COLORREF key) {
  // The source is a bitmap or a DC; a bitmap has no surface to lock.
  GdiPtr so = LookupObject(src);
  BitmapPtr b = so && so->type == ObjType::Bitmap ? std::static_pointer_cast<BitmapObj>(so) : nullptr;
  DcPtr d = LookupDc(dest), sdc = so && so->type == ObjType::Dc ? std::static_pointer_cast<DcObj>(so) : nullptr;
  if (b) Settle(*b);
  SettleDcs(d, sdc);
  PairLock locks = LockDcs(d, sdc);
  Canvas c = OpenCanvas(d, false);
  if (!c.ok) return FALSE;
  uint32_t k = PixelFromColor(key);
  if (b) {
    PixelView v = b->View();
    Blit(c, x, y, w, h, &v, sx, sy, sw, sh, Mode::Transparent, SRCCOPY, k, {}, false, !b->dib && b->alphaClean);
    return TRUE;
  }
  SourceView s = OpenSource(sdc);
  if (!s.ok) return FALSE;
  Blit(c, x, y, w, h, &s.view, sx + s.dx, sy + s.dy, sw, sh, Mode::Transparent, SRCCOPY, k, {}, false,
       CleanSource(sdc));
  return TRUE;
}

BOOL TransparentBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT key) {
  return TransparentImage(dest, x, y, w, h, src, sx, sy, sw, sh, key);
}

BOOL AlphaBlend(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION bf) {
  if (w < 0 || h < 0 || sw < 0 || sh < 0) return FALSE;
  DcPtr d = LookupDc(dest), sdc = LookupDc(src);
  SettleDcs(d, sdc);
  PairLock locks = LockDcs(d, sdc);
  Canvas c = OpenCanvas(d, false);
  if (!c.ok) return FALSE;
  SourceView s = OpenSource(sdc);
  if (!s.ok) return FALSE;
  Blit(c, x, y, w, h, &s.view, sx + s.dx, sy + s.dy, sw, sh, Mode::Alpha, SRCCOPY, 0, bf, false, false);
  return TRUE;
}

// --- shapes ---
namespace {

uint32_t PenPixel(Canvas& c, uint32_t color, int x, int y) {
  switch (c.dc->s.rop2) {
    case R2_BLACK: return 0;
    case R2_WHITE: return 0xFFFFFF;
    case R2_NOT: return ~c.view.Get(x, y) & 0xFFFFFF;
    case R2_XORPEN: return (c.view.Get(x, y) ^ color) & 0xFFFFFF;
  }
  return color;
}

bool Inside(const Canvas& c, int x, int y) {
  for (const RECT& r : c.clip)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

void PlotPen(Canvas& c, int x, int y, int width, uint32_t color) {
  int lo = -(width - 1) / 2, hi = width / 2;
  for (int yy = y + lo; yy <= y + hi; ++yy)
    for (int xx = x + lo; xx <= x + hi; ++xx)
      if (Inside(c, xx, yy)) c.view.Put(xx, yy, PenPixel(c, color, xx, yy));
}

bool HasPen(const Canvas& c) { return c.dc->s.pen && c.dc->s.pen->style != PS_NULL; }
bool HasBrush(const Canvas& c) { return c.dc->s.brush && !c.dc->s.brush->null; }

// Line in pixel coordinates, end point left out.
void DrawLine(Canvas& c, int x0, int y0, int x1, int y1) {
  if (!HasPen(c)) return;
  uint32_t color = PixelFromColor(c.dc->s.pen->color);
  int w = c.dc->s.pen->width;
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int stx = x0 < x1 ? 1 : -1, sty = y0 < y1 ? 1 : -1, err = dx + dy;
  while (!(x0 == x1 && y0 == y1)) {
    PlotPen(c, x0, y0, w, color);
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += stx; }
    if (e2 <= dx) { err += dx; y0 += sty; }
  }
}

// Fills with the brush where inside(px, py, 0) holds, and paints the pen where
// inside(px, py, 0) holds but inside(px, py, penWidth) does not.
void DrawShape(Canvas& c, RECT box, const std::function<bool(double, double, double)>& inside) {
  bool pen = HasPen(c), brush = HasBrush(c);
  int pw = pen ? c.dc->s.pen->width : 0;
  uint32_t pc = pen ? PixelFromColor(c.dc->s.pen->color) : 0, bc = BrushPixel(*c.dc);
  for (const RECT& clip : c.clip) {
    RECT r = Intersect(box, clip);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        double fx = x + 0.5, fy = y + 0.5;
        if (!inside(fx, fy, 0)) continue;
        if (pen && !inside(fx, fy, pw))
          c.view.Put(x, y, PenPixel(c, pc, x, y));
        else if (brush)
          c.view.Put(x, y, bc);
      }
  }
}

RECT PixelBox(const Canvas& c, int l, int t, int r, int b) {
  return {std::min(l, r) + c.ox, std::min(t, b) + c.oy, std::max(l, r) + c.ox, std::max(t, b) + c.oy};
}

bool InEllipse(double x, double y, double l, double t, double r, double b) {
  double rx = (r - l) / 2, ry = (b - t) / 2;
  if (rx <= 0 || ry <= 0) return false;
  double nx = (x - (l + r) / 2) / rx, ny = (y - (t + b) / 2) / ry;
  return nx * nx + ny * ny <= 1.0;
}

}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH hb) {
  if (!rect) return 0;
  Canvas c = OpenCanvas(hdc);
  GdiPtr o = LookupObject(hb);
  if (!c.ok || !o || o->type != ObjType::Brush) return 0;
  auto b = std::static_pointer_cast<BrushObj>(o);
  if (b->null) return 1;
  FillPixels(c, PixelBox(c, rect->left, rect->top, rect->right, rect->bottom), PixelFromColor(b->color));
  return 1;
}

int FrameRect(HDC hdc, const RECT* r, HBRUSH hb) {
  if (!r) return 0;
  RECT parts[4] = {{r->left, r->top, r->right, r->top + 1},
                   {r->left, r->bottom - 1, r->right, r->bottom},
                   {r->left, r->top, r->left + 1, r->bottom},
                   {r->right - 1, r->top, r->right, r->bottom}};
  for (RECT& p : parts)
    if (!FillRect(hdc, &p, hb)) return 0;
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* r) {
  return r && PatBlt(hdc, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT);
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  Canvas c = OpenCanvas(hdc);
  if (!c.ok) return FALSE;
  RECT box = PixelBox(c, l, t, r, b);
  DrawShape(c, box, [&](double x, double y, double inset) {
    return x >= box.left + inset && x <= box.right - inset && y >= box.top + inset && y <= box.bottom - inset;
  });
  return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  Canvas c = OpenCanvas(hdc);
  if (!c.ok) return FALSE;
  RECT box = PixelBox(c, l, t, r, b);
  DrawShape(c, box, [&](double x, double y, double in) {
    return InEllipse(x, y, box.left + in, box.top + in, box.right - in, box.bottom - in);
  });
  return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int ew, int eh) {
  Canvas c = OpenCanvas(hdc);
  if (!c.ok) return FALSE;
  RECT box = PixelBox(c, l, t, r, b);
  double rx = std::min<double>(std::abs(ew), box.right - box.left) / 2;
  double ry = std::min<double>(std::abs(eh), box.bottom - box.top) / 2;
  DrawShape(c, box, [&](double x, double y, double in) {
    double L = box.left + in, T = box.top + in, R = box.right - in, B = box.bottom - in;
    if (x < L || x > R || y < T || y > B) return false;
    double ax = std::max(rx - in, 0.0), ay = std::max(ry - in, 0.0);
    double cx = x < L + ax ? L + ax : (x > R - ax ? R - ax : x);
    double cy = y < T + ay ? T + ay : (y > B - ay ? B - ay : y);
    if (cx == x || cy == y || ax <= 0 || ay <= 0) return true;
    double nx = (x - cx) / ax, ny = (y - cy) / ay;
    return nx * nx + ny * ny <= 1.0;
  });
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int n) {
  if (!pts || n < 2) return FALSE;
  Canvas c = OpenCanvas(hdc);
  if (!c.ok) return FALSE;
  if (HasBrush(c)) {
    // Even-odd scan-line fill at pixel centres.
    int ymin = INT32_MAX, ymax = INT32_MIN;
    for (int i = 0; i < n; ++i) {
      ymin = std::min<int>(ymin, pts[i].y + c.oy);
      ymax = std::max<int>(ymax, pts[i].y + c.oy);
    }
    uint32_t bc = BrushPixel(*c.dc);
    std::vector<double> xs;
    for (int y = ymin; y < ymax; ++y) {
      double fy = y + 0.5;
      xs.clear();
      for (int i = 0; i < n; ++i) {
        double x0 = pts[i].x + c.ox, y0 = pts[i].y + c.oy;
        double x1 = pts[(i + 1) % n].x + c.ox, y1 = pts[(i + 1) % n].y + c.oy;
        if ((y0 <= fy && y1 > fy) || (y1 <= fy && y0 > fy)) xs.push_back(x0 + (fy - y0) * (x1 - x0) / (y1 - y0));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i + 1 < xs.size(); i += 2)
        FillPixels(c, {int(std::ceil(xs[i] - 0.5)), y, int(std::ceil(xs[i + 1] - 0.5)), y + 1}, bc);
    }
  }
  for (int i = 0; i < n; ++i)
    DrawLine(c, pts[i].x + c.ox, pts[i].y + c.oy, pts[(i + 1) % n].x + c.ox, pts[(i + 1) % n].y + c.oy);
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int n) {
  if (!pts || n < 2) return FALSE;
  Canvas c = OpenCanvas(hdc);
  if (!c.ok) return FALSE;
  for (int i = 0; i + 1 < n; ++i)
    DrawLine(c, pts[i].x + c.ox, pts[i].y + c.oy, pts[i + 1].x + c.ox, pts[i + 1].y + c.oy);
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->s.penPos;
  dc->s.penPos = {x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  Canvas c = OpenCanvas(hdc);
  if (!c.ok) return FALSE;
  POINT from = c.dc->s.penPos;
  DrawLine(c, from.x + c.ox, from.y + c.oy, x + c.ox, y + c.oy);
  c.dc->s.penPos = {x, y};
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Canvas c = OpenCanvas(hdc);
  if (!c.ok) return CLR_INVALID;
  int px = x + c.ox, py = y + c.oy;
  if (!Inside(c, px, py)) return CLR_INVALID;
  c.view.Put(px, py, PixelFromColor(color));
  return ColorFromPixel(c.view.Get(px, py) & 0xFFFFFF);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  Canvas c = OpenCanvas(hdc);
  if (!c.ok) return CLR_INVALID;
  int px = x + c.ox, py = y + c.oy;
  if (px < 0 || py < 0 || px >= c.view.width || py >= c.view.height) return CLR_INVALID;
  return ColorFromPixel(c.view.Get(px, py) & 0xFFFFFF);
}
