// Internals shared by the drawing area's sources.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "gdi/gdi.h"
#include "gdi/surface.h"

namespace platform::gdi {

enum class ObjType { Pen = OBJ_PEN, Brush = OBJ_BRUSH, Dc = OBJ_DC, Font = OBJ_FONT, Bitmap = OBJ_BITMAP, Region = OBJ_REGION };

struct GdiObject {
  explicit GdiObject(ObjType t) : type(t) {}
  virtual ~GdiObject() = default;
  ObjType type;
  bool stock = false;
};
using GdiPtr = std::shared_ptr<GdiObject>;

struct PenObj : GdiObject {
  PenObj() : GdiObject(ObjType::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};
struct BrushObj : GdiObject {
  BrushObj() : GdiObject(ObjType::Brush) {}
  bool null = false;
  COLORREF color = 0;
};
struct RegionObj : GdiObject {
  RegionObj() : GdiObject(ObjType::Region) {}
  std::vector<RECT> rects;  // disjoint, non-empty
};

// Where pixels live: a bitmap's memory or a surface. Row 0 is the top row.
struct PixelView {
  uint8_t* top = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;
  int bpp = 32;
  uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
  uint32_t palette[2] = {0x000000, 0xFFFFFF};

  // 0xAARRGGBB (alpha only from 32-bit memory).
  uint32_t Get(int x, int y) const;
  void Put(int x, int y, uint32_t v);
  uint32_t* Row32(int y) const { return reinterpret_cast<uint32_t*>(top + y * stride); }
};

// A 16-bit pixel's channels by its masks: each widened to 8 bits by repeating
// its top bits, and narrowed by keeping the top bits (PixelView's own rule).
struct Codec16 {
  uint32_t mask[3];
  int shift[3], bits[3];
  explicit Codec16(const uint32_t* masks) {
    for (int i = 0; i < 3; ++i) {
      mask[i] = masks[i];
      shift[i] = masks[i] ? __builtin_ctz(masks[i]) : 0;
      bits[i] = masks[i] ? __builtin_popcount(masks[i]) : 0;
    }
  }
  static uint32_t Widen(uint32_t v, int bits) {
    if (bits >= 8) return v >> (bits - 8);
    if (bits == 0) return 0;
    uint32_t out = v << (8 - bits);
    for (int have = bits; have < 8; have += bits) out |= (v << (8 - bits)) >> have;
    return out & 0xFF;
  }
  uint32_t Narrow(uint32_t c8, int i) const {
    uint32_t v = bits[i] >= 8 ? c8 << (bits[i] - 8) : c8 >> (8 - bits[i]);
    return (v << shift[i]) & mask[i];
  }
  // 0x00RRGGBB of a raw pixel, and back.
  uint32_t Decode(uint32_t raw) const {
    return (Widen((raw & mask[0]) >> shift[0], bits[0]) << 16) | (Widen((raw & mask[1]) >> shift[1], bits[1]) << 8) |
           Widen((raw & mask[2]) >> shift[2], bits[2]);
  }
  uint32_t Encode(uint32_t v) const {
    return Narrow((v >> 16) & 0xFF, 0) | Narrow((v >> 8) & 0xFF, 1) | Narrow(v & 0xFF, 2);
  }
  bool Is565() const { return mask[0] == 0xF800 && mask[1] == 0x07E0 && mask[2] == 0x001F; }
  // The same two for the common 5-6-5 masks, without branches.
  static uint32_t Decode565(uint32_t raw) {
    uint32_t r = (raw >> 11) & 31, g = (raw >> 5) & 63, b = raw & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
  }
  static uint32_t Encode565(uint32_t v) { return ((v >> 19) & 31) << 11 | ((v >> 10) & 63) << 5 | ((v >> 3) & 31); }
};

struct BitmapObj : GdiObject {
  BitmapObj() : GdiObject(ObjType::Bitmap) {}
  ~BitmapObj() override;
  int width = 0, height = 0, bpp = 32;
  int strideBytes = 0;  // |stride|
  bool topDown = true;
  bool dib = false;
  uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
  std::vector<uint32_t> storage;  // rows of strideBytes, rounded up to whole words
  std::shared_ptr<uint32_t> picture;  // instead of storage: a picture read from a file
  PixelView View();
  uint8_t* Bits() { return reinterpret_cast<uint8_t*>(picture ? picture.get() : storage.data()); }
  size_t Bytes() const { return size_t(strideBytes) * height; }
  size_t Words() const { return (Bytes() + 3) / 4; }
  // What the storage does not hold yet: a blank picture not cleared (a reused
  // buffer, or none made yet), or a window's pixels handed over to its surface
  // (owedTo holds them).
  enum Pending : int { kNone, kBlank, kOwed };
  std::atomic<int> pending{kNone};
  std::weak_ptr<Surface> owedTo;   // under the drawing area's own lock
  Surface* owedSurface = nullptr;  // the same, to unlink it
  // Every X byte is known to be 0, as on a surface (a copy of the bitmap to a
  // window then needs no masking).
  bool alphaClean = true;
};
using BitmapPtr = std::shared_ptr<BitmapObj>;

struct FontObj;

struct DcState {
  std::shared_ptr<PenObj> pen;
  std::shared_ptr<BrushObj> brush;
  std::shared_ptr<FontObj> font;
  BitmapPtr bitmap;
  HGDIOBJ penHandle = nullptr, brushHandle = nullptr, fontHandle = nullptr, bitmapHandle = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT textAlign = 0;
  int stretchMode = BLACKONWHITE;
  int rop2 = R2_COPYPEN;
  POINT viewportOrg = {0, 0};
  POINT windowOrg = {0, 0};
  POINT penPos = {0, 0};
  COLORREF dcPenColor = 0, dcBrushColor = 0xFFFFFF;
  bool hasUserClip = false;
  std::vector<RECT> userClip;  // device coordinates
};

struct DcObj : GdiObject {
  DcObj() : GdiObject(ObjType::Dc) {}
  bool memory = true;
  SurfacePtr surface;  // surface DCs
  POINT surfaceOrigin = {0, 0};
  std::vector<RECT> surfaceClip;
  DcState s;
  std::vector<DcState> saved;
};
using DcPtr = std::shared_ptr<DcObj>;

// Brings a bitmap's storage up to its picture before it is read or partly
// written; takes the lock of a surface it shares pixels with, so call it with no
// surface lock held.
void Settle(BitmapObj& bitmap);
// Drops what a bitmap's storage still owes, before the whole picture is overwritten.
void Forgive(BitmapObj& bitmap);

// Memory for `words` pixels of a picture read from a file, which its reader
// fills whole (what it holds before is undefined); null when none is left.
// `apart`: in a region of its own, for a buffer given back before the pictures.
std::shared_ptr<uint32_t> TakePictureMemory(size_t words, bool apart = false);
// A 32-bit top-down DIB section in such memory: the caller writes every pixel.
HBITMAP CreatePictureDib(int width, int height, void** bits);

// Whether `surface` is this process's video plane, display drawing or overlay
// layer (made already: one not made yet is no DC's surface).
bool IsScreenSurface(const Surface* surface);

// The object table (DCs and drawing objects share it).
HGDIOBJ InsertObject(GdiPtr object);
GdiPtr LookupObject(HGDIOBJ h);
DcPtr LookupDc(HDC h);
BitmapPtr LookupBitmap(HGDIOBJ h);

// A DC opened for drawing: its pixels, clip (pixel coordinates) and the
// offset from logical to pixel coordinates; holds the surface lock if any.
struct Canvas {
  DcPtr dc;
  PixelView view;
  std::vector<RECT> clip;
  int ox = 0, oy = 0;
  std::unique_lock<std::mutex> lock;
  bool ok = false;
  bool maskAlpha = false;  // surfaces keep their X byte 0
};
Canvas OpenCanvas(HDC hdc, bool takeLock = true);
Canvas OpenCanvas(const DcPtr& dc, bool takeLock);  // the DC looked up already
std::mutex* CanvasMutex(const DcPtr& dc);
PixelView ViewOf(const DcPtr& dc);

// Rectangle lists.
RECT Intersect(const RECT& a, const RECT& b);
bool Empty(const RECT& r);
void Subtract(const RECT& a, const RECT& b, std::vector<RECT>& out);
std::vector<RECT> IntersectLists(const std::vector<RECT>& a, const std::vector<RECT>& b);

// Blends a coverage mask pixel (0..255) of `color` at pixel (x, y) when inside the clip.
void BlendPixel(Canvas& c, int x, int y, uint32_t rgb, int coverage);
void FillPixels(Canvas& c, RECT r, uint32_t rgb);  // pixel coordinates, clipped

// Text internals, shared with the DC code.
std::shared_ptr<FontObj> DefaultFont();
GdiPtr CopyFontObject(const std::shared_ptr<FontObj>& f);
bool FontToLogFont(const GdiPtr& font, LOGFONTW* out);
std::shared_ptr<FontObj> AsFont(const GdiPtr& o);

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
// Whether the processor has AVX2, for the blits' and the text's eight-pixel steps.
inline bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

}  // namespace platform::gdi
