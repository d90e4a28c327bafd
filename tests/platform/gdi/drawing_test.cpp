// Pixels of fills, raster operations, stretched, transparent and alpha blits, shapes and clipping.
#include <algorithm>
#include <cstring>

#include "gdi_fixture.h"

using hutest::Canvas32;
using platform::gdi::PixelFromColor;

namespace {

// Draws into small memory canvases, DIB sections and surfaces, then compares single pixels or the
// box of changed pixels with values worked out by hand. Canvas32 supplies the pixels directly
// through At and Ink, so a drawing call is checked against the memory it wrote and not only
// against GetPixel. DIB tests go both ways: they draw and read the bytes, then write bytes and
// read them back through the DC. Selected objects are swapped out before they are deleted, since a
// DC must not be left holding a deleted handle. The last test runs two threads over two surfaces
// and checks only that both finish.
class DrawingTest : public hutest::DeviceTest {};

TEST_F(DrawingTest, EachRasterOperationCombinesPatternSourceAndDestination) {
  // The three colours are picked apart enough that no two operations agree. In red alone the
  // eleven results are F0, FC, C0, 3C, 0F, 12, 00, FF, 33, 10 and DE, and none equals the
  // untouched CC, so a mixed-up operation cannot pass.
  const COLORREF S = RGB(0xF0, 0x0F, 0x55), D = RGB(0xCC, 0xAA, 0x33), P = RGB(0x12, 0x34, 0x56);
  struct Case {
    DWORD rop;
    COLORREF want;
  } cases[] = {
      {SRCCOPY, S},
      {SRCPAINT, S | D},
      {SRCAND, S & D},
      {SRCINVERT, S ^ D},
      {NOTSRCCOPY, ~S & 0xFFFFFF},
      {PATCOPY, P},
      {BLACKNESS, 0},
      {WHITENESS, 0xFFFFFF},
      {DSTINVERT, ~D & 0xFFFFFF},
      {MERGECOPY, P & S},
      {PATINVERT, P ^ D},
  };
  Canvas32 src(4, 4, S);
  for (const Case& c : cases) {
    // A new destination for each case, because operations such as SRCINVERT read what is already
    // there and would build on the previous result.
    Canvas32 dst(6, 6, D);
    HBRUSH brush = CreateSolidBrush(P);
    HGDIOBJ old = SelectObject(dst.dc, brush);
    // The 4x4 blit at (1,1) covers 1 to 4 in both directions and leaves a one-pixel frame of the
    // 6x6 canvas, which the corner checks below read.
    ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 4, 4, src.dc, 0, 0, c.rop)) << std::hex << c.rop;
    EXPECT_EQ(dst.At(2, 2), c.want) << std::hex << c.rop;
    EXPECT_EQ(dst.At(0, 0), D) << "outside the blit";
    EXPECT_EQ(dst.At(5, 5), D);
    SelectObject(dst.dc, old);
    DeleteObject(brush);
  }
  Canvas32 dst(4, 4, D);
  EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 2, 2, BLACKNESS));
  // The 2x2 area ends at (1,1), so this is the last pixel inside and (2,2) the first one outside.
  EXPECT_EQ(dst.At(1, 1), 0u);
  EXPECT_EQ(dst.At(2, 2), D);
  EXPECT_FALSE(PatBlt(dst.dc, 0, 0, 2, 2, SRCCOPY)) << "PatBlt takes no source";
}

TEST_F(DrawingTest, TransparentImageLeavesOutExactlyTheKeyColour) {
  const COLORREF keys[] = {RGB(255, 0, 255), RGB(248, 0, 248), RGB(16, 0, 16), RGB(8, 0, 8), RGB(0, 0, 0),
                           RGB(255, 255, 255)};
  for (COLORREF key : keys) {
    Canvas32 src(3, 1);
    src.bits[0] = PixelFromColor(key);
    // COLORREF keeps blue in bits 16 to 23, so this flips the lowest bit of blue: (255,0,255)
    // becomes (255,0,254) and black becomes (0,0,1). A comparison on only the top five bits of
    // each channel would wrongly leave this pixel out.
    src.bits[1] = PixelFromColor(key ^ 0x010000);  // one step off the key: drawn
    src.bits[2] = PixelFromColor(RGB(1, 2, 3));
    Canvas32 dst(3, 1, RGB(50, 60, 70));
    ASSERT_TRUE(TransparentImage(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, 3, 1, key));
    EXPECT_EQ(dst.At(0, 0), RGB(50, 60, 70));
    EXPECT_EQ(dst.At(1, 0), key ^ 0x010000);
    EXPECT_EQ(dst.At(2, 0), RGB(1, 2, 3));
    // The source may also be a bitmap handle.
    Canvas32 dst2(3, 1, RGB(50, 60, 70));
    // The bitmap is still selected into src.dc here, so the call has to accept a handle that is in
    // use by a DC.
    ASSERT_TRUE(TransparentImage(dst2.dc, 0, 0, 3, 1, src.bitmap, 0, 0, 3, 1, key));
    EXPECT_EQ(dst2.At(0, 0), RGB(50, 60, 70));
    EXPECT_EQ(dst2.At(2, 0), RGB(1, 2, 3));
  }
}

TEST_F(DrawingTest, StretchBltDoublesTwoByTwoIntoFourByFour) {
  Canvas32 src(2, 2);
  const COLORREF c[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 0)};
  for (int i = 0; i < 4; ++i) src.bits[i] = PixelFromColor(c[i]);
  Canvas32 dst(4, 4);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
  // Each source pixel becomes a 2x2 block. For (3,1) the index is (1 / 2) * 2 + 3 / 2 = 1, the top
  // right source colour, green.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.At(x, y), c[(y / 2) * 2 + x / 2]) << x << "," << y;
}

TEST_F(DrawingTest, SourceRectangleOutsideTheSourceDrawsOnlyTheOverlap) {
  Canvas32 src(4, 4, RGB(9, 9, 9));
  Canvas32 dst(8, 8, RGB(200, 200, 200));
  // Source pixel 0 lies two steps into the requested area, so columns 0 to 3 land on 2 to 5. Ink
  // gives exclusive right and bottom edges, hence 6.
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 8, 8, src.dc, -2, -2, SRCCOPY));
  EXPECT_EQ(dst.Ink(RGB(200, 200, 200)), (RECT{2, 2, 6, 6}));
  Canvas32 dst2(8, 8, RGB(200, 200, 200));
  // The key colour does not occur in the source, so only the overlap limits the result: columns 2
  // and 3 exist and land on 0 and 1.
  ASSERT_TRUE(TransparentImage(dst2.dc, 0, 0, 8, 8, src.dc, 2, 2, 8, 8, RGB(255, 0, 255)));
  EXPECT_EQ(dst2.Ink(RGB(200, 200, 200)), (RECT{0, 0, 2, 2}));
  Canvas32 dst3(8, 8, RGB(200, 200, 200));
  // The scale stays 8 / 4 = 2 although half of the source area is missing. Columns 2 and 3 cover 0
  // to 3; stretching just the overlap over the whole target would fill all 8.
  ASSERT_TRUE(StretchBlt(dst3.dc, 0, 0, 8, 8, src.dc, 2, 2, 4, 4, SRCCOPY));
  EXPECT_EQ(dst3.Ink(RGB(200, 200, 200)), (RECT{0, 0, 4, 4}));
}

TEST_F(DrawingTest, AlphaBlendWithConstantAndPerPixelAlpha) {
  Canvas32 src(1, 1);
  Canvas32 dst(1, 1, RGB(0, 0, 0));
  src.bits[0] = 0x00FF8040;
  // Without AC_SRC_ALPHA the zero top byte of the source is ignored and 128 of 255 scales every
  // channel: 255 gives 128, 128 gives 64 and 64 gives 32. The black destination adds nothing.
  BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, half));
  EXPECT_EQ(dst.At(0, 0), RGB(128, 64, 32));
  // Premultiplied per-pixel alpha 50% of white over blue.
  src.bits[0] = 0x80808080;
  dst.Fill(RGB(0, 0, 255));
  BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, perPixel));
  // The source is already multiplied by its alpha, so it is added as it is and only the
  // destination is scaled by 255 - 128 = 127. Blue is 128 + 127 = 255, while red and green stay
  // 128.
  EXPECT_EQ(dst.At(0, 0), RGB(128, 128, 255));
}

// Large pictures get memory of their own: each new one is black whatever the
// one freed before it held, its bits are the picture, and it draws as them.
TEST_F(DrawingTest, LargePicturesStartBlackWhateverTheOnesFreedBeforeHeld) {
  struct Case {
    int width, height, bpp;
    bool dib;
  } cases[] = {{800, 480, 32, true}, {800, 480, 24, true}, {1024, 1024, 32, true}, {1024, 600, 32, false}};
  HDC dc = CreateCompatibleDC(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bpp << (c.dib ? " dib" : " compatible"));
    // The second round asks for the same size just after a white picture was deleted, so memory
    // reused without clearing would fail the black checks.
    for (int round = 0; round < 2; ++round) {
      void* bits = nullptr;
      HBITMAP bm;
      if (c.dib) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = c.width;
        // A negative height makes the rows top-down, so the last stored row is the bottom of the
        // picture.
        bi.bmiHeader.biHeight = -c.height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = WORD(c.bpp);
        bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      } else {
        // The bits pointer stays null on this path, which skips the byte checks below. Only the
        // GetPixel samples apply to compatible bitmaps.
        bm = CreateCompatibleBitmap(dc, c.width, c.height);
      }
      ASSERT_NE(bm, nullptr);
      HGDIOBJ old = SelectObject(dc, bm);
      for (POINT p : {POINT{0, 0}, POINT{c.width - 1, 0}, POINT{c.width / 2, c.height / 2}, POINT{c.width - 1, c.height - 1}})
        ASSERT_EQ(GetPixel(dc, p.x, p.y), RGB(0, 0, 0)) << "round " << round << " at " << p.x << "," << p.y;
      if (bits) {
        // Rows are rounded up to four bytes: 800 pixels of 24 bits give 2400, which needs no
        // padding, and 800 pixels of 32 bits give 3200.
        const size_t stride = (size_t(c.width) * c.bpp / 8 + 3) / 4 * 4;
        const auto* b = static_cast<const uint8_t*>(bits);
        ASSERT_TRUE(std::all_of(b, b + stride * c.height, [](uint8_t v) { return v == 0; })) << "round " << round;
        // The bits are live: a pixel written there is read and drawn as it.
        static_cast<uint8_t*>(bits)[(c.height - 1) * stride + 2] = 0xFF;  // red of the bottom-left pixel
        // Byte 2 of a pixel is red at both 24 and 32 bits, because the order in memory is blue,
        // green, red.
        EXPECT_EQ(GetPixel(dc, 0, c.height - 1), RGB(255, 0, 0));
        Canvas32 shown(2, 2, RGB(1, 2, 3));
        // Copies the bottom left 2x2 block, so the changed pixel arrives at (0,1). Its black
        // neighbour replaces the canvas colour (1,2,3), which shows that the copy really took
        // place.
        ASSERT_TRUE(BitBlt(shown.dc, 0, 0, 2, 2, dc, 0, c.height - 2, SRCCOPY));
        EXPECT_EQ(shown.At(0, 1), RGB(255, 0, 0));
        EXPECT_EQ(shown.At(1, 1), RGB(0, 0, 0));
      }
      // Left white for the next one to be made in its place.
      RECT all{0, 0, c.width, c.height};
      FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      // If the fill had missed the far corner, the next round would not prove that old contents
      // are cleared.
      ASSERT_EQ(GetPixel(dc, c.width - 1, c.height - 1), RGB(255, 255, 255));
      SelectObject(dc, old);
      DeleteObject(bm);
    }
  }
  DeleteDC(dc);
}

// A bottom-up 24-bit section is checked first, then top-down 16-bit sections with two mask
// layouts. The same DC serves both parts, and the first header is the template for the later ones.
TEST_F(DrawingTest, DibSectionRowsStrideAndMasks) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 3;
  bi.bmiHeader.biHeight = 2;  // bottom-up
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* p = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  DIBSECTION ds{};
  ASSERT_EQ(GetObject(bm, sizeof ds, &ds), int(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 12) << "3 pixels of 3 bytes padded to 4";
  EXPECT_EQ(ds.dsBm.bmBits, p);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  SetPixel(dc, 0, 1, RGB(10, 20, 30));  // bottom row
  auto* bytes = static_cast<uint8_t*>(p);
  EXPECT_EQ(bytes[0], 30);  // row 0 of the bits is the bottom row, B G R
  EXPECT_EQ(bytes[1], 20);
  EXPECT_EQ(bytes[2], 10);
  // Byte 12 starts the second stored row and 3 more skip one pixel, so this is the blue byte of x
  // = 1. In a bottom-up bitmap of two rows that row is y = 0.
  bytes[12 + 3] = 0xFF;  // live bits: second stored row is the top row
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255));
  SelectObject(dc, old);
  DeleteObject(bm);

  struct MaskCase {
    DWORD masks[3];
    // The key's 16 becomes 2 in five bits. With red at bit 11 that is 0x1000 + 2 = 0x1002, and
    // with red at bit 10 it is 0x0800 + 2 = 0x0802.
    uint16_t white, red, key;  // key: RGB(16, 0, 16)
  } cases[] = {{{0xF800, 0x07E0, 0x001F}, 0xFFFF, 0xF800, 0x1002}, {{0x7C00, 0x03E0, 0x001F}, 0x7FFF, 0x7C00, 0x0802}};
  for (const MaskCase& mc : cases) {
    // BI_BITFIELDS reads three masks straight after the header, where BITMAPINFO declares room for
    // a single colour entry. This struct supplies the space, and the cast below relies on the
    // masks following the header without a gap.
    struct {
      BITMAPINFOHEADER h;
      DWORD masks[3];
    } info{};
    info.h = bi.bmiHeader;
    info.h.biBitCount = 16;
    info.h.biHeight = -3;
    info.h.biWidth = 6;
    info.h.biCompression = BI_BITFIELDS;
    std::memcpy(info.masks, mc.masks, sizeof info.masks);
    void* bits = nullptr;
    HBITMAP b16 = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(b16, nullptr);
    old = SelectObject(dc, b16);
    SetPixel(dc, 0, 0, RGB(255, 255, 255));
    SetPixel(dc, 1, 0, RGB(255, 0, 0));
    EXPECT_EQ(static_cast<uint16_t*>(bits)[0], mc.white);
    EXPECT_EQ(static_cast<uint16_t*>(bits)[1], mc.red);
    // Red is stored as 31 in five bits and must widen to 255 when read; a plain shift left by
    // three would give 248.
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
    // A fill covers its rectangle in the bitmap's 16 bits and nothing beside it.
    HBRUSH key = CreateSolidBrush(RGB(16, 0, 16));
    // Covers x 1 to 4 and y 1 to 2, which leaves one column free on either side to catch a fill
    // that writes too wide.
    RECT fill{1, 1, 5, 3};
    FillRect(dc, &fill, key);
    DeleteObject(key);
    const uint16_t* px = static_cast<uint16_t*>(bits);
    // Row 0 is skipped because it holds the white and red pixels. Indexing by y * 6 works because
    // six 16-bit pixels are 12 bytes and need no padding.
    for (int y = 1; y < 3; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(px[y * 6 + x], x >= 1 && x < 5 ? mc.key : 0) << x << "," << y;
    SelectObject(dc, old);
    DeleteObject(b16);
  }
  DeleteDC(dc);
}

TEST_F(DrawingTest, ObjectsSelectionStockAndDeviceCaps) {
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
  HGDIOBJ first = SelectObject(dc, pen);
  // SelectObject returns the object it replaces, so the first selection reveals the pen a new DC
  // starts with. Selecting that back returns our pen and leaves it free for deletion.
  EXPECT_EQ(first, GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc, first), pen);
  LOGPEN lp{};
  EXPECT_EQ(GetObject(pen, sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnWidth.x, 3);
  EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
  HBITMAP bm = CreateCompatibleBitmap(dc, 7, 5);
  BITMAP b{};
  EXPECT_EQ(GetObject(bm, sizeof b, &b), int(sizeof b));
  EXPECT_EQ(b.bmWidth, 7);
  EXPECT_EQ(b.bmHeight, 5);
  // The depth follows the 32-bit display, although the DC passed in is a fresh memory DC; desktop
  // Windows would give a monochrome bitmap here.
  EXPECT_EQ(b.bmBitsPixel, 32);
  HFONT font = CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, HANGUL_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, u"DIR540");
  LOGFONTW lf{};
  EXPECT_EQ(GetObject(font, sizeof lf, &lf), int(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -20);
  EXPECT_EQ(std::u16string(lf.lfFaceName), u"DIR540");
  // A memory DC reports the size of the screen, not that of the bitmap selected into it.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 800);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 480);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))) << "stock objects survive deletion";
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), DWORD(OBJ_BRUSH));
  EXPECT_TRUE(DeleteObject(pen));
  // The first deletion ended the handle, so a second one must report failure.
  EXPECT_FALSE(DeleteObject(pen));
  DeleteObject(bm);
  DeleteObject(font);
  DeleteDC(dc);
}

TEST_F(DrawingTest, ClippingSaveRestoreAndOrigins) {
  Canvas32 c(10, 10);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  int saved = SaveDC(c.dc);
  IntersectClipRect(c.dc, 2, 2, 5, 5);
  RECT all{0, 0, 10, 10};
  FillRect(c.dc, &all, red);
  EXPECT_EQ(c.Ink(0), (RECT{2, 2, 5, 5}));
  RECT box{};
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{2, 2, 5, 5}));
  ASSERT_TRUE(RestoreDC(c.dc, saved));
  // Fill writes the bits directly and ignores any clip in the DC, so it clears the whole canvas at
  // every stage.
  c.Fill(0);
  HRGN rgn = CreateRectRgn(6, 6, 8, 9);
  SelectClipRgn(c.dc, rgn);
  FillRect(c.dc, &all, red);
  EXPECT_EQ(c.Ink(0), (RECT{6, 6, 8, 9}));
  SelectClipRgn(c.dc, nullptr);
  c.Fill(0);
  SetViewportOrgEx(c.dc, 3, 4, nullptr);
  RECT one{0, 0, 1, 1};
  FillRect(c.dc, &one, red);
  // At takes positions in the bitmap while GetPixel takes logical ones. With the origin at (3,4),
  // logical (0,0) and bitmap (3,4) are the same pixel.
  EXPECT_EQ(c.At(3, 4), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(c.dc, 0, 0), RGB(255, 0, 0));
  DeleteObject(rgn);
  DeleteObject(red);
}

TEST_F(DrawingTest, ShapesWithPensAndBrushes) {
  Canvas32 c(20, 20);
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 255, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(c.dc, pen);
  SelectObject(c.dc, brush);
  Rectangle(c.dc, 2, 2, 12, 12);
  EXPECT_EQ(c.At(2, 2), RGB(0, 255, 0));
  EXPECT_EQ(c.At(3, 7), RGB(0, 255, 0)) << "two pixels of pen";
  EXPECT_EQ(c.At(7, 7), RGB(0, 0, 255));
  EXPECT_EQ(c.At(12, 12), 0u);
  c.Fill(0);
  // The green pen stays selected from above, so the ellipse is an outline only.
  SelectObject(c.dc, GetStockObject(NULL_BRUSH));
  Ellipse(c.dc, 0, 0, 20, 20);
  EXPECT_EQ(c.At(10, 0), RGB(0, 255, 0));
  EXPECT_EQ(c.At(10, 10), 0u) << "null brush leaves the inside";
  EXPECT_EQ(c.At(0, 0), 0u);
  c.Fill(0);
  SelectObject(c.dc, GetStockObject(WHITE_PEN));
  MoveToEx(c.dc, 1, 1, nullptr);
  // Draws x 1 to 5, so the exclusive right edge of the ink is 6.
  LineTo(c.dc, 6, 1);
  EXPECT_EQ(c.Ink(0), (RECT{1, 1, 6, 2})) << "the end point is left out";
  c.Fill(0);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  // The blue brush has to be selected again after NULL_BRUSH. With NULL_PEN there is no outline,
  // so what shows is the fill alone.
  SelectObject(c.dc, brush);
  POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
  Polygon(c.dc, tri, 3);
  // The slanted edge runs along x + y = 10: (1,1) lies inside it and (9,9) well outside.
  EXPECT_EQ(c.At(1, 1), RGB(0, 0, 255));
  EXPECT_EQ(c.At(9, 9), 0u);
  c.Fill(0);
  RoundRect(c.dc, 0, 0, 10, 10, 6, 6);
  EXPECT_EQ(c.At(0, 0), 0u) << "corner cut";
  EXPECT_EQ(c.At(5, 5), RGB(0, 0, 255));
  EXPECT_EQ(SetPixel(c.dc, 19, 19, RGB(7, 8, 9)), RGB(7, 8, 9));
  EXPECT_EQ(GetPixel(c.dc, 19, 19), RGB(7, 8, 9));
  EXPECT_EQ(GetPixel(c.dc, 25, 0), CLR_INVALID);
  // Stock objects take the place of our own, so the brush is no longer selected when it is
  // deleted.
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST_F(DrawingTest, SurfaceDcDrawsAtItsOriginInsideItsClip) {
  auto surface = platform::gdi::CreateSurface(20, 10);
  // The clip is given in surface coordinates and is not moved by the origin: it keeps x 5 to 9 and
  // y 2 to 5, which is 5 * 4 = 20 pixels.
  HDC dc = platform::gdi::CreateSurfaceDC(surface, {5, 2}, {{5, 2, 10, 6}});
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 255));
  // Larger than the surface on every side even after the origin is added, so only the clip can
  // limit the fill.
  RECT all{-100, -100, 100, 100};
  FillRect(dc, &all, brush);
  int count = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      if (surface->pixels[y * 20 + x]) {
        ++count;
        EXPECT_TRUE(x >= 5 && x < 10 && y >= 2 && y < 6) << x << "," << y;
        EXPECT_EQ(surface->pixels[y * 20 + x], 0x00FF00FFu) << "key colours survive";
      }
  EXPECT_EQ(count, 20);
  platform::gdi::SetSurfaceDCGeometry(dc, {0, 0}, {});
  RECT r{0, 0, 1, 1};
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  FillRect(dc, &r, white);
  EXPECT_EQ(surface->pixels[0], 0u) << "an empty clip shows nothing";
  platform::gdi::ResizeSurface(*surface, 30, 12);
  // The pixel at (5,2) keeps its place when the rows grow from 20 to 30, so its index moves from
  // 45 to 65.
  EXPECT_EQ(surface->pixels[2 * 30 + 5], 0x00FF00FFu);
  DeleteObject(brush);
  DeleteDC(dc);
}

}  // namespace

namespace {

class DibBitsTest : public hutest::DeviceTest {};

TEST_F(DibBitsTest, GetAndSetDIBitsRoundTripInEitherRowOrder) {
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 3, 2);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 3;
  bi.bmiHeader.biHeight = 2;  // bottom-up: the first line given is the bottom row
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  // Three 24-bit pixels take 9 bytes and are padded to 12.
  uint8_t rows[2][12] = {};
  rows[0][0] = 0xFF;  // bottom-left blue
  rows[1][2] = 0xFF;  // top-left red
  ASSERT_EQ(SetDIBits(nullptr, bm, 0, 2, rows, &bi, DIB_RGB_COLORS), 2);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  // The bitmap is taken out of the DC first, because GetDIBits expects one that is not selected.
  SelectObject(dc, old);
  uint32_t top[6] = {};
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biHeight = -2;
  ASSERT_EQ(GetDIBits(nullptr, bm, 0, 2, top, &bi, DIB_RGB_COLORS), 2);
  // The masks drop the top byte of each 32-bit pixel, whose value is left open here.
  EXPECT_EQ(top[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(top[3] & 0xFFFFFF, 0x0000FFu);
  DeleteDC(dc);
  DeleteObject(bm);
}

TEST_F(DibBitsTest, HalftoneShrinkAveragesAndFillSolidNeedsNoFont) {
  Canvas32 src(4, 1);
  src.bits[0] = src.bits[1] = 0xFFFFFF;
  src.bits[2] = src.bits[3] = 0;
  Canvas32 dst(1, 1);
  SetStretchBltMode(dst.dc, HALFTONE);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 4, 1, SRCCOPY));
  // The mean of 255, 255, 0 and 0 is 127.5, and the expected value is rounded up.
  EXPECT_EQ(dst.At(0, 0), RGB(128, 128, 128));
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_TRUE(dst.At(0, 0) == 0 || dst.At(0, 0) == 0xFFFFFF) << "nearest neighbour";
  SetBkColor(dst.dc, RGB(1, 2, 3));
  RECT r{0, 0, 1, 1};
  // With ETO_OPAQUE and no characters, the call just paints the rectangle in the background
  // colour, so a null text pointer is allowed.
  EXPECT_TRUE(ExtTextOutW(dst.dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
  EXPECT_EQ(dst.At(0, 0), RGB(1, 2, 3));
}

}  // namespace

#include <thread>

namespace {

class SurfaceLockTest : public hutest::DeviceTest {};

// Each surface is the source for one thread and the target for the other. If every blit locked its
// target and then waited for its source, the two could wait on each other for good, and this test
// would hang instead of failing.
TEST_F(SurfaceLockTest, OppositeBlitsBetweenTwoSurfacesDoNotDeadlock) {
  auto a = platform::gdi::CreateSurface(64, 64), b = platform::gdi::CreateSurface(64, 64);
  HDC da = platform::gdi::CreateSurfaceDC(a, {0, 0}, {{0, 0, 64, 64}});
  HDC db = platform::gdi::CreateSurfaceDC(b, {0, 0}, {{0, 0, 64, 64}});
  std::thread t([&] {
    for (int i = 0; i < 300; ++i) BitBlt(da, 0, 0, 64, 64, db, 0, 0, SRCCOPY);
  });
  for (int i = 0; i < 300; ++i) BitBlt(db, 0, 0, 64, 64, da, 0, 0, SRCINVERT);
  // The thread uses both DCs by reference, so it must end before they are deleted.
  t.join();
  DeleteDC(da);
  DeleteDC(db);
}

}  // namespace
