// Device contexts, the object table, regions, clipping and coordinates.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "gdi/gdi_private.h"
#include "gdi/screen.h"

namespace platform::gdi {
namespace {

// Handles are numbers that map to shared pointers. Each lookup hands out its own share, so an
// object stays alive while a DC has it selected or a caller is using it, even after its handle is
// deleted. The mutex guards the map and the counter, not the fields of the objects.
struct ObjectTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, GdiPtr> objects;
  // Handles step by 4 from here (0x10000, 0x10004, ...) and are not reused after a delete, so a
  // stale handle finds nothing instead of a newer object. Zero is never issued on the way up, so a
  // null handle also misses.
  uintptr_t next = 0x10000;
};
// The table is allocated once and not destroyed, so static destructors that still hold handles at
// exit can use it.
ObjectTable& Table() {
  static ObjectTable* table = new ObjectTable;
  return *table;
}

}  // namespace

// There is no bounds check here: x and y must already lie inside the view. Row y is found through
// the signed stride, so the same arithmetic serves top-down and bottom-up bitmaps. At 32 bits the
// top byte comes back too, and a depth not listed gives 0.
uint32_t PixelView::Get(int x, int y) const {
  const uint8_t* row = top + y * stride;
  switch (bpp) {
    case 32: return reinterpret_cast<const uint32_t*>(row)[x];
    case 24: return row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
    case 16: return Codec16(masks).Decode(row[x * 2] | (row[x * 2 + 1] << 8));
    // The leftmost pixel is the high bit of its byte: x = 10 reads byte 1, shifted right by 5.
    case 1: return palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
  }
  return 0;
}

void PixelView::Put(int x, int y, uint32_t v) {
  uint8_t* row = top + y * stride;
  switch (bpp) {
    case 32: reinterpret_cast<uint32_t*>(row)[x] = v; break;
    case 24: row[x * 3] = v & 0xFF; row[x * 3 + 1] = (v >> 8) & 0xFF; row[x * 3 + 2] = (v >> 16) & 0xFF; break;
    case 16: {
      uint32_t raw = Codec16(masks).Encode(v);
      row[x * 2] = raw & 0xFF;
      row[x * 2 + 1] = (raw >> 8) & 0xFF;
      break;
    }
    case 1: {
      // A colour equal to the background palette entry gives 1, anything else 0.
      bool one = (v & 0xFFFFFF) == (palette[1] & 0xFFFFFF);
      // This is the same bit that Get reads: x = 10 gives 0x80 >> 2 = 0x20 in byte 1. The other
      // seven pixels of the byte are kept.
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = one ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
  }
}

// Row 0 of the view is the top of the picture whatever the storage order. The view holds a raw
// pointer and owns nothing, so the bitmap must outlive it.
PixelView BitmapObj::View() {
  PixelView v;
  v.width = width;
  v.height = height;
  v.bpp = bpp;
  std::memcpy(v.masks, masks, sizeof masks);
  if (topDown) {
    v.top = Bits();
    v.stride = strideBytes;
  } else {
    // Bottom-up storage starts at its last row and walks backwards. With height 3 and 8-byte rows,
    // top is at byte 16 and row 2 is at 16 - 2 * 8 = 0.
    v.top = Bits() + ptrdiff_t(height - 1) * strideBytes;
    v.stride = -ptrdiff_t(strideBytes);
  }
  return v;
}

HGDIOBJ InsertObject(GdiPtr object) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.mutex);
  uintptr_t h = t.next;
  t.next += 4;
  t.objects[h] = std::move(object);
  return reinterpret_cast<HGDIOBJ>(h);
}

// The share is copied while the mutex is held, so the result stays valid after another thread
// deletes the handle. An unknown handle gives null.
GdiPtr LookupObject(HGDIOBJ h) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

static bool RemoveObject(HGDIOBJ h) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(h));
  // Deleting a stock object reports success but leaves it in place; an unknown handle reports
  // failure.
  if (it == t.objects.end() || it->second->stock) return it != t.objects.end();
  // If the table held the last share, the object is destroyed right here with the mutex held, so
  // an object's destructor must not call back into the table.
  t.objects.erase(it);
  return true;
}

// The type tag is checked before the static cast, so a pen or bitmap handle passed as a DC gives
// null and not a wrongly typed pointer.
DcPtr LookupDc(HDC h) {
  GdiPtr o = LookupObject(h);
  return o && o->type == ObjType::Dc ? std::static_pointer_cast<DcObj>(std::move(o)) : nullptr;
}
BitmapPtr LookupBitmap(HGDIOBJ h) {
  GdiPtr o = LookupObject(h);
  return o && o->type == ObjType::Bitmap ? std::static_pointer_cast<BitmapObj>(std::move(o)) : nullptr;
}

// Right and bottom edges are exclusive. Rectangles that do not meet would give inverted edges;
// these are pulled back to zero size, so callers only have to test Empty.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Appends what is left of a as at most four pieces that do not overlap: full-width bands above and
// below the hole, then the parts left and right of it. (0,0,10,10) minus (4,4,6,6) gives
// (0,0,10,4), (0,6,10,10), (0,4,4,6) and (6,4,10,6).
void Subtract(const RECT& a, const RECT& b, std::vector<RECT>& out) {
  RECT i = Intersect(a, b);
  // With no overlap a survives whole, but an empty a is dropped so that the lists never gain empty
  // rectangles.
  if (Empty(i)) {
    if (!Empty(a)) out.push_back(a);
    return;
  }
  if (a.top < i.top) out.push_back({a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back({a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back({a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back({i.right, i.top, a.right, i.bottom});
}

// Intersects every pair. If neither input overlaps itself, the result does not either, so drawing
// through it touches a pixel once.
std::vector<RECT> IntersectLists(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<RECT> out;
  for (const RECT& x : a)
    for (const RECT& y : b) {
      RECT i = Intersect(x, y);
      if (!Empty(i)) out.push_back(i);
    }
  return out;
}

static std::vector<RECT> SubtractList(const std::vector<RECT>& a, const RECT& b) {
  std::vector<RECT> out;
  for (const RECT& r : a) Subtract(r, b, out);
  return out;
}
// Keeps a as it is and adds only the parts of each b rectangle that a does not cover. Rectangles
// that merely touch are not merged: (0,0,5,5) with (5,0,10,5) stays two entries.
static std::vector<RECT> UnionLists(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<RECT> out = a;
  for (const RECT& r : b) {
    std::vector<RECT> pieces{r};
    for (const RECT& have : a) pieces = SubtractList(pieces, have);
    out.insert(out.end(), pieces.begin(), pieces.end());
  }
  return out;
}
static std::vector<RECT> DiffLists(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<RECT> out = a;
  for (const RECT& r : b) out = SubtractList(out, r);
  return out;
}

// Memory DCs draw into their own bitmap and have no surface lock, hence the null; callers must
// test for it.
std::mutex* CanvasMutex(const DcPtr& dc) { return dc->memory ? nullptr : &dc->surface->mutex; }

PixelView ViewOf(const DcPtr& dc) {
  if (!dc->memory) {
    PixelView v;
    v.top = reinterpret_cast<uint8_t*>(dc->surface->pixels.data());
    v.width = dc->surface->width;
    v.height = dc->surface->height;
    v.stride = ptrdiff_t(v.width) * 4;
    // The pointer goes into the surface's pixel vector, which ResizeSurface replaces, so this view
    // is good only while the surface mutex is held.
    return v;
  }
  Settle(*dc->s.bitmap);
  return dc->s.bitmap->View();
}

Canvas OpenCanvas(HDC hdc, bool takeLock) { return OpenCanvas(LookupDc(hdc), takeLock); }

// Gathers what a drawing call needs: a share of the DC, the surface lock if asked for, the pixel
// view, the clip in canvas pixels, and the offset from logical coordinates to those pixels. If the
// DC is null the canvas comes back without ok set, and callers must check that before drawing.
Canvas OpenCanvas(const DcPtr& dcPtr, bool takeLock) {
  Canvas c;
  c.dc = dcPtr;
  if (!c.dc) return c;
  DcObj& dc = *c.dc;
  // The lock comes before the view because the view points into memory this mutex protects. It is
  // not recursive, so a caller that already holds it passes takeLock as false.
  if (takeLock && !dc.memory) c.lock = std::unique_lock<std::mutex>(dc.surface->mutex);
  if (!dc.memory) PrepareSurfaceWrite(*dc.surface);  // its lock is held here or by the blit
  c.view = ViewOf(c.dc);
  c.maskAlpha = !dc.memory;
  RECT bounds{0, 0, c.view.width, c.view.height};
  int sx = dc.memory ? 0 : dc.surfaceOrigin.x, sy = dc.memory ? 0 : dc.surfaceOrigin.y;
  if (dc.memory) {
    c.clip = {bounds};
  } else {
    // surfaceClip is already in surface coordinates. Cutting it to the view's bounds is what lets
    // the fill loops run without checking each pixel.
    c.clip = IntersectLists(dc.surfaceClip, {bounds});
  }
  if (dc.s.hasUserClip) {
    std::vector<RECT> user;
    // The user clip is in the DC's device coordinates, so it moves by the surface origin first:
    // with origin (100,50), (0,0,20,20) becomes (100,50,120,70).
    for (RECT r : dc.s.userClip) user.push_back({r.left + sx, r.top + sy, r.right + sx, r.bottom + sy});
    c.clip = IntersectLists(c.clip, user);
  }
  // Added to a logical x, this gives the canvas x. With surface origin 100, viewport origin 5 and
  // window origin 2, ox is 103 and logical 10 lands on pixel 113.
  c.ox = sx + dc.s.viewportOrg.x - dc.s.windowOrg.x;
  c.oy = sy + dc.s.viewportOrg.y - dc.s.windowOrg.y;
  c.ok = true;
  return c;
}

// The rectangle must already be in canvas pixels, with ox and oy applied. It may reach outside the
// canvas, since each clip rectangle cuts it down before anything is written.
void FillPixels(Canvas& c, RECT r, uint32_t rgb) {
  for (const RECT& clip : c.clip) {
    RECT i = Intersect(r, clip);
    if (Empty(i)) continue;
    if (c.view.bpp == 32) {
      for (int y = i.top; y < i.bottom; ++y) std::fill(c.view.Row32(y) + i.left, c.view.Row32(y) + i.right, rgb);
    } else if (c.view.bpp == 16) {
      // The colour in the bitmap's own 16 bits once, then whole rows of it.
      c.view.Put(i.left, i.top, rgb);
      uint16_t v;
      std::memcpy(&v, c.view.top + i.top * c.view.stride + i.left * 2, 2);
      for (int y = i.top; y < i.bottom; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(c.view.top + y * c.view.stride);
        std::fill(row + i.left, row + i.right, v);
      }
    } else {
      for (int y = i.top; y < i.bottom; ++y)
        for (int x = i.left; x < i.right; ++x) c.view.Put(x, y, rgb);
    }
  }
}

static bool InClip(const Canvas& c, int x, int y) {
  for (const RECT& r : c.clip)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// Coverage a runs from 0 to 255: 0 or less draws nothing, 255 or more overwrites without reading
// the old pixel. A point outside the clip is ignored, so callers may pass positions that are off
// the canvas.
void BlendPixel(Canvas& c, int x, int y, uint32_t rgb, int a) {
  if (a <= 0 || !InClip(c, x, y)) return;
  if (a >= 255) {
    c.view.Put(x, y, rgb);
    return;
  }
  uint32_t d = c.view.Get(x, y);
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    int s = (rgb >> sh) & 0xFF, dv = (d >> sh) & 0xFF;
    // Adding 127 before the division rounds to the nearest value. Source 200 over 100 at a = 128
    // is (25600 + 12700 + 127) / 255 = 150.
    out |= uint32_t((s * a + dv * (255 - a) + 127) / 255) << sh;
  }
  // A blend on a surface writes a zero top byte, while a memory bitmap keeps the top byte it had.
  c.view.Put(x, y, out | (c.maskAlpha ? 0 : (d & 0xFF000000)));
}

// --- stock objects ---
namespace {
// Slots that Stocks does not fill stay null, and GetStockObject passes that null on.
struct Stock {
  HGDIOBJ objects[20] = {};
  HBITMAP defaultBitmap = nullptr;
};
// Built once on first use; the static initializer makes a second thread wait for the first. It
// calls InsertObject, so it must not be reached with the table mutex held.
Stock& Stocks() {
  static Stock* stock = [] {
    auto* s = new Stock;
    auto brush = [&](int i, bool null, COLORREF c) {
      auto b = std::make_shared<BrushObj>();
      b->null = null;
      b->color = c;
      b->stock = true;
      s->objects[i] = InsertObject(b);
    };
    brush(WHITE_BRUSH, false, RGB(255, 255, 255));
    brush(LTGRAY_BRUSH, false, RGB(192, 192, 192));
    brush(GRAY_BRUSH, false, RGB(128, 128, 128));
    brush(DKGRAY_BRUSH, false, RGB(64, 64, 64));
    brush(BLACK_BRUSH, false, RGB(0, 0, 0));
    brush(NULL_BRUSH, true, 0);
    auto pen = [&](int i, int style, COLORREF c) {
      auto p = std::make_shared<PenObj>();
      p->style = style;
      p->color = c;
      p->stock = true;
      s->objects[i] = InsertObject(p);
    };
    pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
    pen(BLACK_PEN, PS_SOLID, 0);
    pen(NULL_PEN, PS_NULL, 0);
    auto font = CopyFontObject(DefaultFont());
    font->stock = true;
    s->objects[SYSTEM_FONT] = InsertObject(font);
    s->objects[DEFAULT_GUI_FONT] = s->objects[SYSTEM_FONT];
    // A one-pixel bitmap that every new DC starts with, so the selected bitmap is not null before
    // the caller selects a real one.
    auto bm = std::make_shared<BitmapObj>();
    bm->width = bm->height = 1;
    bm->strideBytes = 4;
    bm->storage.assign(1, 0);
    bm->stock = true;
    s->defaultBitmap = static_cast<HBITMAP>(InsertObject(bm));
    return s;
  }();
  return *stock;
}

// Each tool is kept as a handle and a pointer, set together: the handle is what SelectObject
// returns to the caller, the pointer is what keeps the object alive.
void InitState(DcObj& dc) {
  Stock& s = Stocks();
  dc.s.penHandle = s.objects[BLACK_PEN];
  dc.s.pen = std::static_pointer_cast<PenObj>(LookupObject(dc.s.penHandle));
  dc.s.brushHandle = s.objects[WHITE_BRUSH];
  dc.s.brush = std::static_pointer_cast<BrushObj>(LookupObject(dc.s.brushHandle));
  dc.s.fontHandle = s.objects[SYSTEM_FONT];
  dc.s.font = AsFont(LookupObject(dc.s.fontHandle));
  dc.s.bitmapHandle = s.defaultBitmap;
  dc.s.bitmap = LookupBitmap(s.defaultBitmap);
}

struct DisplayState {
  std::mutex mutex;
  SurfacePtr surface;
};
}  // namespace

HDC CreateDisplayDC();
HDC CreateDisplayDC() {
  auto dc = std::make_shared<DcObj>();
  InitState(*dc);
  dc->memory = false;
  dc->surface = DisplaySurface();
  dc->surfaceClip = {{0, 0, kScreenWidth, kScreenHeight}};
  return static_cast<HDC>(InsertObject(dc));
}

// Negative sizes become 0 and give a surface with no pixels. The width is widened before the
// multiplication so the count is not computed in int.
SurfacePtr CreateSurface(int width, int height) {
  auto s = std::make_shared<Surface>();
  s->width = std::max(0, width);
  s->height = std::max(0, height);
  s->pixels.assign(size_t(s->width) * s->height, 0);
  return s;
}

namespace {
thread_local std::vector<const Surface*> t_painting;  // the surfaces this thread is painting
}

// Must be paired with EndSurfacePaint on the same thread, because the record of who is painting is
// thread-local. Nested paints of one surface add one entry each.
void BeginSurfacePaint(Surface& surface) {
  {
    std::lock_guard<std::mutex> g(surface.mutex);
    ++surface.painting;
  }
  t_painting.push_back(&surface);
}

void EndSurfacePaint(Surface& surface) {
  auto mine = std::find(t_painting.rbegin(), t_painting.rend(), &surface);
  // The search runs backwards to take the latest entry. A reverse iterator's base is one place
  // past its element, so it is advanced once to make base() point at the element to erase.
  if (mine != t_painting.rend()) t_painting.erase(std::next(mine).base());
  {
    std::lock_guard<std::mutex> g(surface.mutex);
    --surface.painting;
    // This count only goes up, so a waiter can aim for a fixed value; the painting count could
    // rise again whenever a new paint begins.
    ++surface.paintsEnded;
  }
  surface.painted.notify_all();
}

// The caller must hold the surface mutex through lock; it is released during the wait and held
// again on return. A timeout is not reported, so the caller goes on either way after at most about
// ms milliseconds.
void WaitForOtherPaints(Surface& surface, std::unique_lock<std::mutex>& lock, int ms) {
  // This thread's own paints would never end while it waits.
  const int others = surface.painting - int(std::count(t_painting.begin(), t_painting.end(), &surface));
  if (others <= 0) return;
  // With 3 paints running, one of them this thread's, and 10 ended so far, the wait is for 12. Any
  // paint that ends counts, so a stream of new paints cannot prolong it.
  const uint64_t until = surface.paintsEnded + uint64_t(others);
  surface.painted.wait_for(lock, std::chrono::milliseconds(ms), [&] { return surface.paintsEnded >= until; });
}

// Keeps the top-left part common to both sizes and fills the rest with 0. Rows are copied one by
// one because their length changes. Views taken earlier point into the old pixels and must not be
// used afterwards.
void ResizeSurface(Surface& surface, int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  std::lock_guard<std::mutex> g(surface.mutex);
  PrepareSurfaceWrite(surface);
  std::vector<uint32_t> px(size_t(width) * height, 0);
  for (int y = 0; y < std::min(height, surface.height); ++y)
    std::copy_n(surface.pixels.begin() + size_t(y) * surface.width, std::min(width, surface.width),
                px.begin() + size_t(y) * width);
  surface.pixels.swap(px);
  surface.width = width;
  surface.height = height;
}

// The clip is in surface coordinates and is not relative to origin, which is where the DC's device
// point (0,0) falls on the surface.
HDC CreateSurfaceDC(SurfacePtr surface, POINT origin, const std::vector<RECT>& clip) {
  if (!surface) return nullptr;
  auto dc = std::make_shared<DcObj>();
  InitState(*dc);
  dc->memory = false;
  dc->surface = std::move(surface);
  dc->surfaceOrigin = origin;
  dc->surfaceClip = clip;
  return static_cast<HDC>(InsertObject(dc));
}

// The user clip and the viewport and window origins are left alone. They are relative to the
// surface origin, so they move along with it.
void SetSurfaceDCGeometry(HDC hdc, POINT origin, const std::vector<RECT>& clip) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || dc->memory) return;
  dc->surfaceOrigin = origin;
  dc->surfaceClip = clip;
}

}  // namespace platform::gdi

using namespace platform::gdi;

// The argument is ignored. No surface is attached: the DC stays a memory DC that draws into its
// selected bitmap, at first the one-pixel default.
HDC CreateCompatibleDC(HDC) {
  auto dc = std::make_shared<DcObj>();
  InitState(*dc);
  return static_cast<HDC>(InsertObject(dc));
}

// A null driver means the display. Otherwise the name is compared after upper-casing its ASCII
// letters, so "display" matches too.
HDC CreateDCW(LPCWSTR driver, LPCWSTR, LPCWSTR, const void*) {
  if (driver) {
    std::u16string d(driver);
    for (auto& ch : d) ch = (ch >= u'a' && ch <= u'z') ? ch - 32 : ch;
    if (d != u"DISPLAY") return nullptr;
  }
  return CreateDisplayDC();
}

// Takes DC handles only, as DeleteObject refuses them. The DC's shares in its selected objects go
// with it.
BOOL DeleteDC(HDC hdc) {
  if (!LookupDc(hdc)) return FALSE;
  return RemoveObject(hdc);
}

// Copies the whole state, shared pointers included, so a pen deleted after the save is still
// usable once restored. The result is the new depth, counted from 1.
int SaveDC(HDC hdc) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->s);
  return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return FALSE;
  int n = int(dc->saved.size());
  // Positive levels count from 1 and negative ones from the top: after three saves, 1 gives index
  // 0 and -1 gives index 2. Zero becomes -1 and is refused below.
  int index = saved < 0 ? n + saved : saved - 1;  // -1 is the latest
  if (index < 0 || index >= n) return FALSE;
  dc->s = dc->saved[index];
  // Drops the restored level and all those saved after it. This has to follow the copy above,
  // since it destroys the entry being copied.
  dc->saved.resize(index);
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  switch (index) {
    case HORZRES: return kScreenWidth;
    case VERTRES: return kScreenHeight;
    case BITSPIXEL: {
      DcPtr dc = LookupDc(hdc);
      // The default bitmap does not count, so a new memory DC reports the screen's 32 bits. An
      // invalid DC reports 32 as well.
      return dc && dc->memory && dc->s.bitmap && !dc->s.bitmap->stock ? dc->s.bitmap->bpp : 32;
    }
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
  }
  return 0;
}



HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->s.penHandle;
    case OBJ_BRUSH: return dc->s.brushHandle;
    case OBJ_FONT: return dc->s.fontHandle;
    case OBJ_BITMAP: return dc->s.bitmapHandle;
  }
  return nullptr;
}

// The object's own type decides which slot changes, and the previous handle is returned so the
// caller can put it back. The DC takes a share, so deleting a selected object does not pull it out
// from under the DC.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  DcPtr dc = LookupDc(hdc);
  GdiPtr o = LookupObject(h);
  if (!dc || !o) return nullptr;
  HGDIOBJ old = nullptr;
  switch (o->type) {
    case ObjType::Pen:
      old = dc->s.penHandle;
      dc->s.penHandle = h;
      dc->s.pen = std::static_pointer_cast<PenObj>(o);
      return old;
    case ObjType::Brush:
      old = dc->s.brushHandle;
      dc->s.brushHandle = h;
      dc->s.brush = std::static_pointer_cast<BrushObj>(o);
      return old;
    case ObjType::Font:
      old = dc->s.fontHandle;
      dc->s.fontHandle = h;
      dc->s.font = AsFont(o);
      return old;
    case ObjType::Bitmap:
      // A surface DC takes its pixels from the surface, so it has no use for a bitmap.
      if (!dc->memory) return nullptr;
      old = dc->s.bitmapHandle;
      dc->s.bitmapHandle = h;
      dc->s.bitmap = std::static_pointer_cast<BitmapObj>(o);
      return old;
    case ObjType::Region:
      // For a region the result is the clip's complexity code, not an earlier handle. The
      // rectangles are copied, so the region may be deleted afterwards.
      return reinterpret_cast<HGDIOBJ>(LONG_PTR(SelectClipRgn(hdc, static_cast<HRGN>(h))));
    default: return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ h) {
  GdiPtr o = LookupObject(h);
  if (!o || o->type == ObjType::Dc) return FALSE;
  return RemoveObject(h);
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= int(_countof(Stocks().objects))) return nullptr;
  return Stocks().objects[index];
}

DWORD GetObjectType(HGDIOBJ h) {
  GdiPtr o = LookupObject(h);
  if (!o) return 0;
  if (o->type == ObjType::Dc) return std::static_pointer_cast<DcObj>(o)->memory ? OBJ_MEMDC : OBJ_DC;
  // The enum value is returned as it stands, so ObjType's values must stay equal to the OBJ_
  // codes.
  return DWORD(o->type);
}

// A null out asks for the size needed. If the buffer is too small the result is 0 and nothing is
// written.
int GetObjectW(HGDIOBJ h, int size, LPVOID out) {
  GdiPtr o = LookupObject(h);
  if (!o) return 0;
  switch (o->type) {
    case ObjType::Bitmap: {
      auto b = std::static_pointer_cast<BitmapObj>(o);
      DIBSECTION ds{};
      ds.dsBm.bmWidth = b->width;
      ds.dsBm.bmHeight = b->height;
      ds.dsBm.bmWidthBytes = b->strideBytes;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = WORD(b->bpp);
      // Only DIB sections expose their pixel address; other bitmaps report null.
      ds.dsBm.bmBits = b->dib ? b->Bits() : nullptr;
      ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
      ds.dsBmih.biWidth = b->width;
      ds.dsBmih.biHeight = b->topDown ? -b->height : b->height;
      ds.dsBmih.biPlanes = 1;
      ds.dsBmih.biBitCount = WORD(b->bpp);
      ds.dsBmih.biCompression = b->bpp == 16 ? BI_BITFIELDS : BI_RGB;
      ds.dsBmih.biSizeImage = DWORD(b->strideBytes) * b->height;
      std::memcpy(ds.dsBitfields, b->masks, sizeof ds.dsBitfields);
      if (!out) return b->dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
      // A caller with room only for a BITMAP still gets that part of a DIB section, through the
      // code below.
      if (b->dib && size >= int(sizeof(DIBSECTION))) {
        std::memcpy(out, &ds, sizeof ds);
        return sizeof(DIBSECTION);
      }
      if (size < int(sizeof(BITMAP))) return 0;
      std::memcpy(out, &ds.dsBm, sizeof(BITMAP));
      return sizeof(BITMAP);
    }
    case ObjType::Pen: {
      auto p = std::static_pointer_cast<PenObj>(o);
      LOGPEN lp{UINT(p->style), {p->width, 0}, p->color};
      if (!out) return sizeof lp;
      if (size < int(sizeof lp)) return 0;
      std::memcpy(out, &lp, sizeof lp);
      return sizeof lp;
    }
    case ObjType::Brush: {
      auto b = std::static_pointer_cast<BrushObj>(o);
      LOGBRUSH lb{UINT(b->null ? BS_NULL : BS_SOLID), b->color, 0};
      if (!out) return sizeof lb;
      if (size < int(sizeof lb)) return 0;
      std::memcpy(out, &lb, sizeof lb);
      return sizeof lb;
    }
    case ObjType::Font: {
      if (!out) return sizeof(LOGFONTW);
      if (size < int(sizeof(LOGFONTW))) return 0;
      return FontToLogFont(o, static_cast<LOGFONTW*>(out)) ? sizeof(LOGFONTW) : 0;
    }
    default: return 0;
  }
}

HPEN CreatePen(int style, int width, COLORREF color) {
  auto p = std::make_shared<PenObj>();
  p->style = style;
  // Widths of 0 and below become 1, so every pen made here has a width of at least one.
  p->width = std::max(1, width);
  p->color = color & 0xFFFFFF;
  return static_cast<HPEN>(InsertObject(p));
}
HPEN CreatePenIndirect(const LOGPEN* lp) {
  return lp ? CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : nullptr;
}
HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<BrushObj>();
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(InsertObject(b));
}
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  // This is the shared stock brush, so deleting it later succeeds and changes nothing.
  if (lb->lbStyle == BS_NULL) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  return CreateSolidBrush(lb->lbColor);
}
COLORREF SetDCPenColor(HDC hdc, COLORREF c) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->s.dcPenColor, c);
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF c) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->s.dcBrushColor, c);
}

// --- regions ---
static std::shared_ptr<RegionObj> LookupRegion(HRGN h) {
  GdiPtr o = LookupObject(h);
  return o && o->type == ObjType::Region ? std::static_pointer_cast<RegionObj>(o) : nullptr;
}
static int Complexity(const std::vector<RECT>& r) {
  return r.empty() ? NULLREGION : r.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
static RECT Normal(int l, int t, int r, int b) {
  return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// The corners may come in any order. An empty rectangle still gives a valid handle, to a region
// with no rectangles.
HRGN CreateRectRgn(int l, int t, int r, int b) {
  auto rg = std::make_shared<RegionObj>();
  RECT rc = Normal(l, t, r, b);
  if (!Empty(rc)) rg->rects.push_back(rc);
  return static_cast<HRGN>(InsertObject(rg));
}
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }
BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
  auto rg = LookupRegion(h);
  if (!rg) return FALSE;
  rg->rects.clear();
  RECT rc = Normal(l, t, r, b);
  if (!Empty(rc)) rg->rects.push_back(rc);
  return TRUE;
}
// The result is built apart and moved in at the end, so dest may be the same region as a or b. A
// bad mode or handle leaves dest unchanged. RGN_COPY does not use b, which may then be null.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  auto d = LookupRegion(dest), ra = LookupRegion(a), rb = LookupRegion(b);
  if (!d || !ra || (mode != RGN_COPY && !rb)) return ERROR;
  std::vector<RECT> out;
  switch (mode) {
    case RGN_AND: out = IntersectLists(ra->rects, rb->rects); break;
    case RGN_OR: out = UnionLists(ra->rects, rb->rects); break;
    // What is only in a and what is only in b cannot overlap, so their union is the exclusive-or.
    case RGN_XOR: out = UnionLists(DiffLists(ra->rects, rb->rects), DiffLists(rb->rects, ra->rects)); break;
    case RGN_DIFF: out = DiffLists(ra->rects, rb->rects); break;
    case RGN_COPY: out = ra->rects; break;
    default: return ERROR;
  }
  d->rects = std::move(out);
  return Complexity(d->rects);
}
int OffsetRgn(HRGN h, int dx, int dy) {
  auto rg = LookupRegion(h);
  if (!rg) return ERROR;
  for (RECT& r : rg->rects) OffsetRect(&r, dx, dy);
  return Complexity(rg->rects);
}
static RECT Box(const std::vector<RECT>& rects) {
  RECT box{0, 0, 0, 0};
  // UnionRect ignores an empty rectangle, so the zero start does not stretch the box to (0,0), and
  // an empty list gives an empty box.
  for (const RECT& r : rects) UnionRect(&box, &box, &r);
  return box;
}
int GetRgnBox(HRGN h, LPRECT out) {
  auto rg = LookupRegion(h);
  if (!rg || !out) return ERROR;
  *out = Box(rg->rects);
  return Complexity(rg->rects);
}
BOOL PtInRegion(HRGN h, int x, int y) {
  auto rg = LookupRegion(h);
  if (!rg) return FALSE;
  for (const RECT& r : rg->rects)
    if (PtInRect(&r, POINT{x, y})) return TRUE;
  return FALSE;
}
// Compares areas, not lists: two regions cut into different rectangles are equal when neither has
// anything left after the other is subtracted.
BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = LookupRegion(a), rb = LookupRegion(b);
  if (!ra || !rb) return FALSE;
  return DiffLists(ra->rects, rb->rects).empty() && DiffLists(rb->rects, ra->rects).empty();
}

// The clip as seen by the caller: device coordinates of the DC.
static std::vector<RECT> CurrentClip(DcObj& dc) {
  if (dc.s.hasUserClip) return dc.s.userClip;
  if (dc.memory) return {{0, 0, dc.s.bitmap->width, dc.s.bitmap->height}};
  std::vector<RECT> out;
  for (RECT r : dc.surfaceClip) {
    // Turns surface coordinates back into the DC's own: with origin (100,50), (100,50,300,250)
    // becomes (0,0,200,200).
    OffsetRect(&r, -dc.surfaceOrigin.x, -dc.surfaceOrigin.y);
    out.push_back(r);
  }
  return out;
}
// The shift from logical to device coordinates. OpenCanvas adds the surface origin on top of it.
static POINT DeviceOffset(DcObj& dc) {
  return {dc.s.viewportOrg.x - dc.s.windowOrg.x, dc.s.viewportOrg.y - dc.s.windowOrg.y};
}

// A null region removes the user clip, leaving the surface clip or the bitmap's bounds in force.
// An empty region is different: it clips everything away.
int SelectClipRgn(HDC hdc, HRGN h) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return ERROR;
  if (!h) {
    dc->s.hasUserClip = false;
    dc->s.userClip.clear();
    return SIMPLEREGION;
  }
  auto rg = LookupRegion(h);
  if (!rg) return ERROR;
  dc->s.hasUserClip = true;
  dc->s.userClip = rg->rects;  // region coordinates are device coordinates
  return Complexity(dc->s.userClip);
}
int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return ERROR;
  POINT o = DeviceOffset(*dc);
  RECT rc = Normal(l + o.x, t + o.y, r + o.x, b + o.y);
  // Without a user clip this starts from the visible area and stores the result as one. Later
  // changes to surfaceClip can only cut it further until SelectClipRgn resets it.
  dc->s.userClip = IntersectLists(CurrentClip(*dc), {rc});
  dc->s.hasUserClip = true;
  return Complexity(dc->s.userClip);
}
int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  DcPtr dc = LookupDc(hdc);
  if (!dc) return ERROR;
  POINT o = DeviceOffset(*dc);
  dc->s.userClip = SubtractList(CurrentClip(*dc), Normal(l + o.x, t + o.y, r + o.x, b + o.y));
  dc->s.hasUserClip = true;
  return Complexity(dc->s.userClip);
}
int GetClipBox(HDC hdc, LPRECT out) {
  DcPtr dc = LookupDc(hdc);
  if (!dc || !out) return ERROR;
  std::vector<RECT> clip = CurrentClip(*dc);
  if (dc->s.hasUserClip && !dc->memory) {
    std::vector<RECT> base;
    for (RECT r : dc->surfaceClip) {
      OffsetRect(&r, -dc->surfaceOrigin.x, -dc->surfaceOrigin.y);
      base.push_back(r);
    }
    // A region selected by the caller may reach beyond the visible surface, so it is cut to that
    // before the box is measured.
    clip = IntersectLists(clip, base);
  }
  RECT box = Box(clip);
  POINT o = DeviceOffset(*dc);
  // The lists are in device coordinates but the caller expects logical ones, so the offset is
  // taken off again.
  OffsetRect(&box, -o.x, -o.y);
  *out = box;
  return Complexity(clip);
}
int GetClipRgn(HDC hdc, HRGN h) {
  DcPtr dc = LookupDc(hdc);
  auto rg = LookupRegion(h);
  if (!dc || !rg) return -1;
  // With no user clip the result is 0 and the caller's region is left untouched; -1 is kept for
  // bad handles.
  if (!dc->s.hasUserClip) return 0;
  rg->rects = dc->s.userClip;
  return 1;
}

// --- coordinates ---
#define DC_OR(ret)            \
  DcPtr dc = LookupDc(hdc);   \
  if (!dc) return ret
// DC_OR declares dc in the function's scope and returns the given value for a bad handle, so it
// has to come first and only once.
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC_OR(FALSE);
  if (old) *old = dc->s.viewportOrg;
  dc->s.viewportOrg = {x, y};
  return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT p) {
  DC_OR(FALSE);
  if (p) *p = dc->s.viewportOrg;
  return TRUE;
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  DC_OR(FALSE);
  if (old) *old = dc->s.viewportOrg;
  dc->s.viewportOrg.x += dx;
  dc->s.viewportOrg.y += dy;
  return TRUE;
}
// The window origin is subtracted where the viewport origin is added: with it at (10,0), logical x
// = 10 falls on device x = 0.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC_OR(FALSE);
  if (old) *old = dc->s.windowOrg;
  dc->s.windowOrg = {x, y};
  return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT p) {
  DC_OR(FALSE);
  if (p) *p = dc->s.windowOrg;
  return TRUE;
}
BOOL SetBrushOrgEx(HDC hdc, int, int, LPPOINT old) {
  DC_OR(FALSE);
  if (old) *old = {0, 0};
  return TRUE;
}

// --- colours and modes ---
COLORREF SetTextColor(HDC hdc, COLORREF c) {
  DC_OR(CLR_INVALID);
  // The top byte is stripped, so a colour stored here can never be mistaken for CLR_INVALID when
  // it is returned as the previous one.
  return std::exchange(dc->s.textColor, c & 0xFFFFFF);
}
COLORREF GetTextColor(HDC hdc) {
  DC_OR(CLR_INVALID);
  return dc->s.textColor;
}
COLORREF SetBkColor(HDC hdc, COLORREF c) {
  DC_OR(CLR_INVALID);
  return std::exchange(dc->s.bkColor, c & 0xFFFFFF);
}
COLORREF GetBkColor(HDC hdc) {
  DC_OR(CLR_INVALID);
  return dc->s.bkColor;
}
int SetBkMode(HDC hdc, int mode) {
  DC_OR(0);
  // An unknown mode leaves the old one in force and returns 0, the same answer as for a bad
  // handle.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return std::exchange(dc->s.bkMode, mode);
}
int GetBkMode(HDC hdc) {
  DC_OR(0);
  return dc->s.bkMode;
}
int SetStretchBltMode(HDC hdc, int mode) {
  DC_OR(0);
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(dc->s.stretchMode, mode);
}
int GetStretchBltMode(HDC hdc) {
  DC_OR(0);
  return dc->s.stretchMode;
}
int SetROP2(HDC hdc, int mode) {
  DC_OR(0);
  return std::exchange(dc->s.rop2, mode);
}
UINT SetTextAlign(HDC hdc, UINT align) {
  // Zero is a valid alignment (left and top), so failure needs GDI_ERROR to be told apart.
  DC_OR(GDI_ERROR);
  return std::exchange(dc->s.textAlign, align);
}
UINT GetTextAlign(HDC hdc) {
  DC_OR(GDI_ERROR);
  return dc->s.textAlign;
}

