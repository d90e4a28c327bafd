// Rows drawn many pixels a step (keyed blits, copies, text) give exactly the
// pixel-by-pixel rule at every width and row end, for scattered key pixels and
// long runs of them, on memory DCs (alpha byte kept) and on window surfaces
// (alpha byte cleared), also when a blit's source and destination overlap on
// one bitmap.
#include <algorithm>
#include <random>
#include <vector>

#include "gdi/surface.h"
#include "gdi_fixture.h"

using hutest::Canvas32;

namespace {

// Each test fills its bitmaps with pseudo-random pixels from a generator with a constant seed, so
// a failing case comes back the same on the next run. It copies the destination's pixels into a
// vector before drawing, works out the expected picture with a plain loop over single pixels,
// makes the GDI call and compares the whole buffer, so a write outside the drawn area fails too.
// The snapshot has to come after the fill and before the call. The text test takes its expected
// picture from a first drawing in white, which gives the coverage of every pixel.
class WideRowsTest : public hutest::DeviceTest {};

// Red and blue are equal here, so the value reads the same in COLORREF order and in pixel order,
// and it can be compared with pixels without conversion.
constexpr uint32_t kKey = 0x00FF00FF;  // RGB(255, 0, 255) as a pixel

// Random pixels with random alpha bytes, about a third of them the key colour
// (with any alpha byte, which the key ignores).
void FillRandom(uint32_t* p, size_t n, std::mt19937& random) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t v = random();
    // The top byte of v survives in a key pixel: 0xAB123456 becomes 0xABFF00FF. A test that
    // compared all 32 bits with the key would miss it, hence the 0xFFFFFF masks in the expected
    // rules.
    p[i] = random() % 3 == 0 ? (v & 0xFF000000u) | kKey : v;
  }
}

// Runs of key pixels and of others, up to 70 long, as a skin's margins and
// shapes give them.
void FillRuns(uint32_t* p, size_t n, std::mt19937& random) {
  bool key = random() % 2 == 0;
  // The inner loop advances i. A run of length 0 just flips the kind, so two runs of one kind can
  // join into a longer one, and the minimum with n - i ends the last run exactly at n.
  for (size_t i = 0; i < n;) {
    size_t run = std::min<size_t>(n - i, random() % 71);
    for (size_t j = 0; j < run; ++j, ++i) {
      uint32_t v = random();
      // A random colour that happens to be the key gets its lowest bit flipped, 0xFF00FF to
      // 0xFF00FE, so a run of other pixels holds no key pixel.
      p[i] = key ? (v & 0xFF000000u) | kKey : ((v & 0xFFFFFF) == kKey ? v ^ 1 : v);
    }
    key = !key;
  }
}

// One destination of each kind: a memory DC and a DC on a window surface.
struct Target {
  // Both the memory canvas and the surface are created whichever is asked for; the flag picks the
  // one that dc, Bits() and Keep() refer to.
  bool surface;
  int w, h;
  Canvas32 memory;
  platform::gdi::SurfacePtr pixels;
  HDC dc;
  Target(bool onSurface, int w_, int h_) : surface(onSurface), w(w_), h(h_), memory(w_, h_) {
    pixels = platform::gdi::CreateSurface(w, h);
    dc = surface ? platform::gdi::CreateSurfaceDC(pixels, {0, 0}, {{0, 0, w, h}}) : memory.dc;
  }
  ~Target() {
    // Just the surface DC was created here; the other one is the canvas's own. The destructor body
    // runs before the members go, so the DC is deleted while pixels still holds the surface.
    if (surface) DeleteDC(dc);
  }
  uint32_t* Bits() { return surface ? pixels->pixels.data() : memory.bits; }
  // The mask a drawn source pixel goes through: a surface loses the top byte, a memory bitmap
  // stores all 32 bits. Pixels that are not drawn must not be masked, since they keep their old
  // top byte.
  uint32_t Keep() const { return surface ? 0x00FFFFFFu : 0xFFFFFFFFu; }
};

TEST_F(WideRowsTest, KeyedBlitsAndCopiesAtEveryWidth) {
  std::mt19937 random(17);
  // Widths at, just below and just above 4, 8, 16, 32 and 64 leave a row with no remainder, a
  // nearly full step or a single pixel over, for steps of those sizes.
  const int widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100};
  Canvas32 src(120, 3);
  for (auto fill : {FillRandom, FillRuns}) {
    for (bool onSurface : {false, true}) {
      for (int w : widths) {
        // The source starts at x = 3 and the destination at 0, 1 or 5, so the two never start at
        // the same column. The furthest pixel written is 5 + 100 - 1 = 104, inside the 120 of a
        // row.
        for (int dx : {0, 1, 5}) {
          Target t(onSurface, 120, 3);
          fill(src.bits, 120 * 3, random);
          // The destination has key-coloured pixels as well, which must count for nothing: the key
          // is looked for in the source alone.
          FillRandom(t.Bits(), 120 * 3, random);
          std::vector<uint32_t> before(t.Bits(), t.Bits() + 120 * 3);
          // Row 0 takes the keyed blit and row 2 the copy, which starts at index 240 in the
          // buffer. Row 1 lies between them and shows any write that strays over a row end.
          ASSERT_TRUE(TransparentImage(t.dc, dx, 0, w, 1, src.dc, 3, 0, w, 1, RGB(255, 0, 255)));
          ASSERT_TRUE(BitBlt(t.dc, dx, 2, w, 1, src.dc, 3, 2, SRCCOPY));
          for (int x = 0; x < 120; ++x) {
            const bool in = x >= dx && x < dx + w;
            const uint32_t s0 = in ? src.bits[3 + x - dx] : 0, s2 = in ? src.bits[240 + 3 + x - dx] : 0;
            uint32_t keyed = in && (s0 & 0xFFFFFF) != kKey ? s0 & t.Keep() : before[size_t(x)];
            uint32_t copied = in ? s2 & t.Keep() : before[size_t(240 + x)];
            ASSERT_EQ(t.Bits()[x], keyed) << "keyed, surface " << onSurface << " width " << w << " x " << x;
            ASSERT_EQ(t.Bits()[240 + x], copied) << "copy, surface " << onSurface << " width " << w << " x " << x;
            ASSERT_EQ(t.Bits()[120 + x], before[size_t(120 + x)]) << "the row between";
          }
        }
      }
    }
  }
}

TEST_F(WideRowsTest, KeyedBlitWithinOneBitmapGoesPixelByPixel) {
  std::mt19937 random(29);
  // Distances on both sides of 4, 16 and 32 make source and destination overlap by less than,
  // exactly or more than a step of that size. With the widest blit, columns 27 to 169 are touched,
  // so nothing is clipped.
  for (int shift : {-33, -17, -16, -15, -4, -1, 1, 3, 4, 15, 16, 17, 33}) {
    for (int w : {5, 16, 40, 77}) {
      Canvas32 c(200, 1);
      FillRandom(c.bits, 200, random);
      std::vector<uint32_t> want(c.bits, c.bits + 200);
      const int sx = 60, dx = 60 + shift;
      // The expected row is changed in place from left to right, so a later pixel can read what an
      // earlier one wrote. With shift 1, a non-key pixel at 60 goes to 61, is read there and goes
      // on to 62, and so spreads along the blit. With a negative shift each pixel is read before
      // it is overwritten.
      for (int i = 0; i < w; ++i) {
        uint32_t v = want[size_t(sx + i)];
        if ((v & 0xFFFFFF) != kKey) want[size_t(dx + i)] = v;
      }
      ASSERT_TRUE(TransparentImage(c.dc, dx, 0, w, 1, c.dc, sx, 0, w, 1, RGB(255, 0, 255)));
      for (int x = 0; x < 200; ++x) ASSERT_EQ(c.bits[x], want[size_t(x)]) << "shift " << shift << " width " << w << " x " << x;
    }
  }
}

// Blits of many rows within one bitmap go row by row from the top: a row
// copies as one move, a keyed row pixel by pixel; also on a bottom-up bitmap.
TEST_F(WideRowsTest, BlitsOfManyRowsWithinOneBitmapGoRowByRowFromTheTop) {
  std::mt19937 random(53);
  const int W = 96, H = 40, w = 50, h = 20, sx = 20, sy = 10;
  for (bool bottomUp : {false, true}) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = W;
    // A positive height makes the bitmap bottom-up, with the top row last in memory; a negative
    // one puts the top row first.
    bi.bmiHeader.biHeight = bottomUp ? H : -H;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    uint32_t* bits = static_cast<uint32_t*>(p);
    auto at = [&](std::vector<uint32_t>& v, int x, int y) -> uint32_t& {
      // Maps a DC row to its place in memory: bottom-up, y = 0 is row 39 of the buffer, at index
      // 39 * 96.
      return v[size_t(bottomUp ? H - 1 - y : y) * W + size_t(x)];
    };
    for (int dy : {-3, -1, 0, 1, 3}) {
      for (int dx : {-17, 0, 5}) {
        for (bool keyed : {false, true}) {
          FillRandom(bits, size_t(W) * H, random);
          std::vector<uint32_t> want(bits, bits + W * H);
          // Rows go from the top even when the blit moves down, so with dy = 1 row 10 lands on row
          // 11 before row 11 is read, and the first row repeats downwards. A copy reads from row,
          // saved before any write, so a sideways overlap within one row does not smear; a keyed
          // blit reads the live pixels and does.
          for (int y = 0; y < h; ++y) {
            std::vector<uint32_t> row(static_cast<size_t>(w));
            for (int x = 0; x < w; ++x) row[size_t(x)] = at(want, sx + x, sy + y);
            for (int x = 0; x < w; ++x) {
              uint32_t v = keyed ? at(want, sx + x, sy + y) : row[size_t(x)];
              if (!keyed || (v & 0xFFFFFF) != kKey) at(want, sx + dx + x, sy + dy + y) = v;
            }
          }
          if (keyed)
            ASSERT_TRUE(TransparentImage(dc, sx + dx, sy + dy, w, h, dc, sx, sy, w, h, RGB(255, 0, 255)));
          else
            ASSERT_TRUE(BitBlt(dc, sx + dx, sy + dy, w, h, dc, sx, sy, SRCCOPY));
          for (int i = 0; i < W * H; ++i)
            ASSERT_EQ(bits[i], want[size_t(i)]) << "bottom-up " << bottomUp << " shift " << dx << "," << dy
                                                << (keyed ? " keyed" : " copy") << " at " << i % W << "," << i / W;
        }
      }
    }
    // The bitmap must be out of the DC before it is deleted, as GDI does not delete a bitmap that
    // is still selected. Its pixel memory goes with it, so bits is dead afterwards.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
}

// A surface DC clipped to two rectangles, a source partly outside its bitmap:
// only pixels inside the clip whose source exists are drawn.
TEST_F(WideRowsTest, BlitsClipToEveryRectangleAndToTheSource) {
  std::mt19937 random(61);
  const int W = 120, H = 60;
  Canvas32 src(40, 30);
  auto surface = platform::gdi::CreateSurface(W, H);
  const RECT clips[] = {{0, 0, 50, 25}, {30, 25, 120, 60}};
  // The DC's origin is at (7, 3) on the surface, while the clip rectangles are in surface
  // coordinates. They meet at y = 25 and share columns 30 to 49, so the blit crosses a stepped
  // edge.
  HDC dc = platform::gdi::CreateSurfaceDC(surface, {7, 3}, {clips[0], clips[1]});
  for (bool keyed : {false, true}) {
    for (POINT from : {POINT{-5, -4}, POINT{10, 12}, POINT{25, 0}}) {
      FillRandom(src.bits, 40 * 30, random);
      FillRandom(surface->pixels.data(), size_t(W) * H, random);
      std::vector<uint32_t> want(surface->pixels);
      const int x = 12, y = 9, w = 64, h = 40;  // DC coordinates
      for (int py = 0; py < H; ++py)
        for (int px = 0; px < W; ++px) {
          bool inClip = false;
          for (const RECT& r : clips) inClip |= px >= r.left && px < r.right && py >= r.top && py < r.bottom;
          // Goes back from a surface pixel to the blit and then to the source. For from = (-5,
          // -4), surface pixel (24, 16) gives ux = 24 - 7 - 12 = 5 and uy = 16 - 3 - 9 = 4, which
          // is source pixel (0, 0), the first that exists.
          int ux = px - 7 - x, uy = py - 3 - y, qx = from.x + ux, qy = from.y + uy;
          if (!inClip || ux < 0 || uy < 0 || ux >= w || uy >= h || qx < 0 || qy < 0 || qx >= 40 || qy >= 30) continue;
          uint32_t v = src.bits[qy * 40 + qx];
          // A drawn pixel loses its top byte, whereas a skipped one keeps the random top byte it
          // was filled with.
          if (!keyed || (v & 0xFFFFFF) != kKey) want[size_t(py) * W + px] = v & 0x00FFFFFF;
        }
      if (keyed)
        ASSERT_TRUE(TransparentImage(dc, x, y, w, h, src.dc, from.x, from.y, w, h, RGB(255, 0, 255)));
      else
        ASSERT_TRUE(BitBlt(dc, x, y, w, h, src.dc, from.x, from.y, SRCCOPY));
      for (int i = 0; i < W * H; ++i)
        ASSERT_EQ(surface->pixels[size_t(i)], want[size_t(i)])
            << (keyed ? "keyed" : "copy") << " from " << from.x << "," << from.y << " at " << i % W << "," << i / W;
    }
  }
  DeleteDC(dc);
}

// Pictures of 24-bit pixels (as BMP files load): copied and keyed unscaled onto
// a clipped surface, a 32-bit and a 24-bit memory bitmap, from a source partly
// outside its bitmap, each pixel as the pixel rule leaves it.
TEST_F(WideRowsTest, TwentyFourBitSourcesCopyAndKeyAsThePixelRuleSays) {
  std::mt19937 random(29);
  const int W = 120, H = 60;
  hutest::Canvas24 src(40, 30);
  auto fill24 = [&](hutest::Canvas24& d) {
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) d.Put(x, y, random() % 3 == 0 ? kKey : random() & 0xFFFFFF);
  };
  auto surface = platform::gdi::CreateSurface(W, H);
  const RECT clips[] = {{0, 0, 50, 25}, {30, 25, 120, 60}};
  HDC onSurface = platform::gdi::CreateSurfaceDC(surface, {7, 3}, {clips[0], clips[1]});
  Canvas32 memory(W, H);
  hutest::Canvas24 memory24(W, H);
  enum Kind { kSurface, kMemory, kMemory24 };
  for (Kind kind : {kSurface, kMemory, kMemory24}) {
    // Just the surface DC has a shifted origin; on the memory bitmaps DC and bitmap coordinates
    // are the same.
    const POINT origin = kind == kSurface ? POINT{7, 3} : POINT{0, 0};
    HDC dc = kind == kSurface ? onSurface : kind == kMemory ? memory.dc : memory24.dc;
    for (bool keyed : {false, true}) {
      for (POINT from : {POINT{-5, -4}, POINT{10, 12}, POINT{25, 0}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind << (keyed ? " keyed" : " copy") << " from " << from.x
                                          << "," << from.y);
        fill24(src);
        std::vector<uint32_t> want(size_t(W) * H);
        if (kind == kMemory24) {
          fill24(memory24);
          // The 24-bit picture is read back through Get, so it can be compared in the same 32-bit
          // form as the other two kinds.
          for (int i = 0; i < W * H; ++i) want[size_t(i)] = memory24.Get(i % W, i / W);
        } else {
          uint32_t* bits = kind == kSurface ? surface->pixels.data() : memory.bits;
          FillRandom(bits, size_t(W) * H, random);
          want.assign(bits, bits + size_t(W) * H);
        }
        const int x = 12, y = 9, w = 64, h = 40;  // DC coordinates
        for (int py = 0; py < H; ++py)
          for (int px = 0; px < W; ++px) {
            // Starts true for the memory bitmaps, and the |= below cannot clear it, so the clip
            // rectangles matter for the surface alone.
            bool inClip = kind != kSurface;
            for (const RECT& r : clips) inClip |= px >= r.left && px < r.right && py >= r.top && py < r.bottom;
            int ux = px - origin.x - x, uy = py - origin.y - y, qx = from.x + ux, qy = from.y + uy;
            if (!inClip || ux < 0 || uy < 0 || ux >= w || uy >= h || qx < 0 || qy < 0 || qx >= 40 || qy >= 30) continue;
            uint32_t v = src.Get(qx, qy);
            // The value is stored unmasked for all three kinds, so on the 32-bit memory bitmap a
            // drawn pixel ends with top byte 0, not with the random one it had.
            if (!keyed || v != kKey) want[size_t(py) * W + px] = v;  // no alpha byte in the source
          }
        if (keyed)
          ASSERT_TRUE(TransparentImage(dc, x, y, w, h, src.dc, from.x, from.y, w, h, RGB(255, 0, 255)));
        else
          ASSERT_TRUE(BitBlt(dc, x, y, w, h, src.dc, from.x, from.y, SRCCOPY));
        for (int i = 0; i < W * H; ++i) {
          uint32_t got = kind == kSurface ? surface->pixels[size_t(i)]
                         : kind == kMemory ? memory.bits[i]
                                           : memory24.Get(i % W, i / W);
          ASSERT_EQ(got, want[size_t(i)]) << "at " << i % W << "," << i / W;
        }
      }
    }
  }
  DeleteDC(onSurface);
}

// 32-bit pictures (with stray alpha bytes) copied and keyed unscaled into
// 24-bit rows, from a source partly outside its bitmap: the colour bytes only.
TEST_F(WideRowsTest, ThirtyTwoBitSourcesIntoTwentyFourBitRowsKeepTheColourBytes) {
  std::mt19937 random(31);
  const int W = 120, H = 60;
  Canvas32 src(40, 30);
  hutest::Canvas24 dest(W, H);
  for (bool keyed : {false, true})
    for (POINT from : {POINT{-5, -4}, POINT{10, 12}, POINT{25, 0}}) {
      SCOPED_TRACE(::testing::Message() << (keyed ? "keyed" : "copy") << " from " << from.x << "," << from.y);
      // The shift binds tighter than the |, so the low 8 bits of the last random number become the
      // top byte, over a key or a random colour.
      for (int i = 0; i < 40 * 30; ++i) src.bits[i] = (random() % 3 == 0 ? kKey : random() & 0xFFFFFF) | random() << 24;
      std::vector<uint32_t> want(size_t(W) * H);
      for (int i = 0; i < W * H; ++i) {
        dest.Put(i % W, i / W, random() & 0xFFFFFF);
        want[size_t(i)] = dest.Get(i % W, i / W);
      }
      const int x = 12, y = 9, w = 64, h = 40;
      // There is no clip here, and the blit ends at column 76 and row 49, inside the 120 by 60
      // bitmap, so walking the blit's own rectangle is enough.
      for (int uy = 0; uy < h; ++uy)
        for (int ux = 0; ux < w; ++ux) {
          int qx = from.x + ux, qy = from.y + uy;
          if (qx < 0 || qy < 0 || qx >= 40 || qy >= 30) continue;
          // The top byte is dropped before the key test as well as before storing; otherwise a key
          // pixel with a stray byte would count as drawn.
          uint32_t v = src.bits[qy * 40 + qx] & 0xFFFFFF;
          if (!keyed || v != kKey) want[size_t(y + uy) * W + x + ux] = v;
        }
      if (keyed)
        ASSERT_TRUE(TransparentImage(dest.dc, x, y, w, h, src.dc, from.x, from.y, w, h, RGB(255, 0, 255)));
      else
        ASSERT_TRUE(BitBlt(dest.dc, x, y, w, h, src.dc, from.x, from.y, SRCCOPY));
      for (int i = 0; i < W * H; ++i) ASSERT_EQ(dest.Get(i % W, i / W), want[size_t(i)]) << "at " << i % W << "," << i / W;
    }
}

TEST_F(WideRowsTest, TextBlendsByCoverageAsTheRuleSays) {
  const int W = 260, H = 40;
  HFONT font = CreateFontW(22, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"DIR540");
  RECT r{0, 0, W, H};
  auto draw = [&](HDC dc, COLORREF colour) {
    HGDIOBJ old = SelectObject(dc, font);
    // With an opaque background the text's box would be filled too, and pixels of coverage 0 would
    // change.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextW(dc, u"Navigation 한글 Wg", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
  };
  // White on black gives each pixel's coverage: (255 * a + 127) / 255 is a.
  Canvas32 ink(W, H, 0);
  draw(ink.dc, RGB(255, 255, 255));
  // Counts the pixels with coverage strictly between 0 and 255. Without enough of them the blend
  // below would be tried just at its two ends, where it gives the old pixel or the text colour.
  int partial = 0;
  for (int i = 0; i < W * H; ++i) partial += (ink.bits[i] & 0xFF) != 0 && (ink.bits[i] & 0xFF) != 255;
  ASSERT_GT(partial, 50) << "the text is drawn smoothed";

  std::mt19937 random(41);
  const COLORREF colour = RGB(200, 90, 31);
  const uint32_t rgb = platform::gdi::PixelFromColor(colour);
  for (bool onSurface : {false, true}) {
    Target t(onSurface, W, H);
    for (int i = 0; i < W * H; ++i) t.Bits()[i] = random();
    std::vector<uint32_t> before(t.Bits(), t.Bits() + W * H);
    // The same font, text and rectangle as for ink, so coverage at index i there belongs to pixel
    // i here.
    draw(t.dc, colour);
    for (int i = 0; i < W * H; ++i) {
      const uint32_t a = ink.bits[i] & 0xFF, d = before[size_t(i)];
      uint32_t want = d;
      // Coverage 0 leaves the pixel wholly alone, its top byte included, even on a surface; any
      // other coverage clears that byte on a surface and keeps it in memory.
      if (a != 0) {
        want = onSurface ? 0 : d & 0xFF000000u;
        // Blue, green and red are blended separately, and the 127 rounds to the nearest value. Red
        // 200 over 10 at coverage 64 gives (12800 + 1910 + 127) / 255 = 58, where plain division
        // would give 57.
        for (int sh = 0; sh <= 16; sh += 8)
          want |= ((((rgb >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * (255 - a) + 127) / 255) << sh;
      }
      ASSERT_EQ(t.Bits()[i], want) << "surface " << onSurface << " at " << i % W << "," << i / W << " coverage " << a;
    }
  }
  // Each draw puts the previous font back, so the font is in no DC by now and can be deleted.
  DeleteObject(font);
}

}  // namespace
