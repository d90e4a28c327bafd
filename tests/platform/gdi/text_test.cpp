// Text through FreeType: placement, extents, added faces and fallbacks.
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "kernel/devroot.h"

using hutest::Canvas32;

namespace {

// Draws text into memory bitmaps and checks where the ink falls, what the measuring calls return
// and which face was used. Ink positions are tested with a tolerance or as bounds, because the
// exact shape depends on the fonts found. Two tests are exact instead and compare two ways of
// drawing the same text: 16-bit against 32-bit, and whole runs against single glyphs. Fonts made
// by the Font helper belong to the test, which deselects and deletes them.
class TextTest : public hutest::DeviceTest {};

// A positive height is the height of the whole character cell, a negative one that of the
// characters alone. Antialiasing is requested, so edge pixels may take colours between text and
// background.
HFONT Font(int height, const char16_t* face) {
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, face);
}

TEST_F(TextTest, HangulSingleLineInkIsCentredInItsRectangle) {
  Canvas32 c(200, 60);
  HFONT font = Font(24, u"DIR540");
  SelectObject(c.dc, font);
  SetTextColor(c.dc, RGB(255, 255, 255));
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{0, 0, 200, 60};
  // The second format lacks DT_SINGLELINE. Desktop Windows ignores DT_VCENTER in that case, but
  // here the text must be centred vertically both ways.
  for (UINT format : {UINT(DT_CENTER | DT_VCENTER | DT_SINGLELINE), UINT(DT_CENTER | DT_VCENTER)}) {
    c.Fill(0);
    DrawTextW(c.dc, u"한국어 라벨", -1, &r, format);
    RECT ink = c.Ink(0);
    ASSERT_FALSE(IsRectEmpty(&ink)) << "Hangul glyphs come from the fallback chain";
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 2) << format;
    // The ink does not fill its cell evenly above and below, so the vertical tolerance is wider
    // than the horizontal one.
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 3) << format;
    EXPECT_GT(ink.bottom - ink.top, 12);
  }
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

TEST_F(TextTest, AlignmentsAndClipping) {
  Canvas32 c(120, 40);
  HFONT font = Font(20, u"Tahoma");
  SelectObject(c.dc, font);
  SetTextColor(c.dc, RGB(255, 255, 255));
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{10, 0, 110, 40};
  DrawTextW(c.dc, u"ab", -1, &r, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
  RECT ink = c.Ink(0);
  EXPECT_LE(ink.right, 110);
  // Right alignment has to bring the ink close to the edge at 110; the four pixels allow for blank
  // space beside the last glyph.
  EXPECT_GE(ink.right, 106);
  EXPECT_LE(ink.bottom, 40);
  // A line about 20 high at the bottom of a 40 high box starts near 20, so ink above 15 would mean
  // that DT_BOTTOM was ignored.
  EXPECT_GT(ink.top, 15);
  c.Fill(0);
  RECT narrow{0, 0, 30, 40};
  DrawTextW(c.dc, u"WWWWWWWW", -1, &narrow, DT_LEFT | DT_SINGLELINE);
  EXPECT_LE(c.Ink(0).right, 30) << "clipped to the rectangle";
  c.Fill(0);
  DrawTextW(c.dc, u"WWWWWWWW", -1, &narrow, DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(c.Ink(0).right, 30);
  RECT calc{0, 0, 60, 0};
  // DT_CALCRECT draws nothing. It writes the measured size into the rectangle and returns the
  // height, so bottom equals h because top is 0.
  int h = DrawTextW(c.dc, u"one two three four", -1, &calc, DT_WORDBREAK | DT_CALCRECT);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, 20) << "positive height is the cell height";
  EXPECT_GE(h, 2 * tm.tmHeight);
  EXPECT_EQ(calc.bottom, h);
  EXPECT_LE(calc.right, 60);
  c.Fill(0);
  // From here on the given point is the centre of the text on its baseline, not its top left
  // corner.
  SetTextAlign(c.dc, TA_CENTER | TA_BASELINE);
  ExtTextOutW(c.dc, 60, 30, 0, nullptr, u"x", 1, nullptr);
  ink = c.Ink(0);
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 60, 1.5);
  // An x has no part below the baseline, so its ink ends at y = 30, with one row of allowance.
  EXPECT_LE(ink.bottom, 31);
  c.Fill(0);
  SetBkColor(c.dc, RGB(0, 0, 255));
  RECT opaque{5, 5, 15, 15};
  ExtTextOutW(c.dc, 0, 0, ETO_OPAQUE | ETO_CLIPPED, &opaque, u"", 0, nullptr);
  // The text is empty, so the box of ink is exactly the opaque rectangle. The alignment set above
  // must not shift it.
  EXPECT_EQ(c.Ink(0), opaque);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

// Text on a 16-bit bitmap blends each pixel as a 32-bit one would and keeps the
// top bits of each channel; a clip cuts the glyphs at its edges, the bitmap at its own.
TEST_F(TextTest, TextOnA16BitBitmapIsThe32BitTextInItsBits) {
  struct MaskCase {
    const char* name;
    DWORD masks[3];
    // These describe the layout for the packing below: where red starts and how many bits green
    // has. Green starts at bit 5 and blue at bit 0 in both layouts.
    int redShift, greenBits;
  } cases[] = {{"565", {0xF800, 0x07E0, 0x001F}, 11, 6}, {"555", {0x7C00, 0x03E0, 0x001F}, 10, 5}};
  const int w = 300, h = 40;
  const RECT clip{10, 5, w, 26};  // the text runs on past the bitmap's right edge
  for (const MaskCase& mc : cases) {
    // The three masks must follow the header directly, as BI_BITFIELDS expects, and BITMAPINFO
    // alone has no room for them.
    struct {
      BITMAPINFOHEADER h;
      DWORD masks[3];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = w;
    info.h.biHeight = -h;
    info.h.biPlanes = 1;
    info.h.biBitCount = 16;
    info.h.biCompression = BI_BITFIELDS;
    std::memcpy(info.masks, mc.masks, sizeof info.masks);
    void* bits = nullptr;
    HBITMAP b16 = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(b16, nullptr);
    HDC dc16 = CreateCompatibleDC(nullptr);
    HGDIOBJ old16 = SelectObject(dc16, b16);
    HBRUSH key = CreateSolidBrush(RGB(16, 0, 16));
    RECT all{0, 0, w, h};
    FillRect(dc16, &all, key);
    DeleteObject(key);
    // Both bitmaps must start from the same colour, or blended edges would differ for a reason
    // that has nothing to do with the text.
    Canvas32 c(w, h, GetPixel(dc16, 0, 0));  // the fill as the 16 bits hold it
    HFONT font = Font(25, u"arial");
    for (HDC dc : {dc16, c.dc}) {
      SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(255, 255, 255));
      IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
      TextOutW(dc, 1, 1, u"SUN 12 : 34 : 56 N37 30.323 E127", 32);
      // The clip is removed again so that it cannot affect later calls on either DC.
      SelectClipRgn(dc, nullptr);
    }
    // 300 pixels of two bytes make 600, a multiple of four, so rows have no padding and y * w + x
    // finds the pixel.
    const uint16_t* px = static_cast<uint16_t*>(bits);
    int ink = 0, partial = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        COLORREF v = c.At(x, y);
        int r = GetRValue(v), g = GetGValue(v), b = GetBValue(v);
        // Channels are cut down, not rounded. White gives 31, 63 and 31, packed as 0xFFFF, in the
        // 565 layout, and 31 three times, packed as 0x7FFF, in the 555 one.
        uint16_t want = uint16_t((r >> 3) << mc.redShift | (g >> (8 - mc.greenBits)) << 5 | b >> 3);
        ASSERT_EQ(px[y * w + x], want) << mc.name << " at " << x << "," << y;
        bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        // The corner (0,0) lies outside the clip, so it still holds the background and can serve
        // as the reference.
        if (v != c.At(0, 0)) {
          ASSERT_TRUE(inside) << mc.name << ": ink outside the clip at " << x << "," << y;
          ++ink;
          // Counts pixels that are neither background nor full text colour, which are the blended
          // ones.
          partial += v != RGB(255, 255, 255);
        }
      }
    // Without a lower bound the comparison would also pass if neither bitmap received any text.
    EXPECT_GT(ink, 500) << mc.name;
    EXPECT_GT(partial, 100) << mc.name << ": the edges are blended";
    SelectObject(dc16, old16);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    DeleteDC(dc16);
    DeleteObject(b16);
  }
}

TEST_F(TextTest, ExtentGrowsWithTheString) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = Font(-18, u"arial");
  SelectObject(dc, font);
  SIZE a{}, b{}, k{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Menu", 4, &a));
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Menu bar", 8, &b));
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"한글", 2, &k));
  EXPECT_GT(a.cx, 0);
  EXPECT_GT(b.cx, a.cx);
  EXPECT_GT(k.cx, 10);
  // The height comes from the font and not from the letters, so both strings must report the same.
  EXPECT_EQ(a.cy, b.cy);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  DeleteDC(dc);
}

TEST_F(TextTest, CalcRectCountsTheLinesOfTheTextAsTheDeviceDoes) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = Font(20, u"Tahoma");
  SelectObject(dc, font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  // The three formats differ in how they treat breaks: wrap at words, break only at line ends, or
  // keep everything on a single line.
  const UINT wrap = DT_CALCRECT | DT_WORDBREAK, lines = DT_CALCRECT, single = DT_CALCRECT | DT_SINGLELINE;
  struct Case {
    const char16_t* text;
    UINT format;
    int lines;
    bool wide;  // the rectangle gets a width
  } cases[] = {
      {u"one", wrap, 1, true},
      {u"one\r\n", wrap, 1, true},  // a closing line break starts no line
      {u"one\n", lines, 1, true},
      {u"one\r\ntwo", wrap, 2, true},
      {u"one\r\ntwo\r\n", wrap, 2, true},
      {u"one\r\n\r\n", wrap, 2, true},  // the empty line between the breaks counts
      {u"\r\n", wrap, 1, false},
      {u"", wrap, 0, false},  // nothing: bottom stays at top
      {u"", lines, 0, false},
      {u"", single, 1, false},  // one line, even empty
      {u"one\r\n", single, 1, true},
  };
  for (const Case& c : cases) {
    RECT r{10, 30, 210, 30};
    int h = DrawTextW(dc, c.text, -1, &r, c.format);
    std::string what = platform::ToUtf8(c.text) + " / " + std::to_string(c.format);
    EXPECT_EQ(r.bottom - r.top, c.lines * tm.tmHeight) << what;
    EXPECT_EQ(h, c.lines * tm.tmHeight) << what;
    EXPECT_EQ(r.top, 30) << what;
    // The width starts at 200, so for text without visible characters the call has to pull right
    // back to left.
    EXPECT_EQ(r.right > r.left, c.wide) << what;
  }
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  DeleteDC(dc);
}

TEST_F(TextTest, ExtentOfAnEmptyStringIsNothing) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = Font(-18, u"arial");
  SelectObject(dc, font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  struct Case {
    const char16_t* text;
    // A count of -1 means up to the terminator, while 0 means no characters even if the text has
    // some, as with "abc".
    int count;
    bool empty;
  } cases[] = {
      {u"", 0, true}, {u"", -1, true}, {u"abc", 0, true}, {nullptr, 0, true}, {u"M", 1, false}, {u"abc", -1, false},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that a call which succeeds without writing the size is noticed.
    SIZE s{-1, -1};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, c.text, c.count, &s));
    if (c.empty) {
      EXPECT_EQ(s.cx, 0);
      // Height is zero too: an empty string does not report the height of a line.
      EXPECT_EQ(s.cy, 0);
    } else {
      EXPECT_GT(s.cx, 0);
      EXPECT_EQ(s.cy, tm.tmHeight);
    }
  }
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  DeleteDC(dc);
}

// A run is laid out once per font and kept: drawn again in another font, size,
// style or colour, or after many other runs pushed it out, it is still the
// text its glyphs give drawn one at a time at their advances (ExtTextOutW
// with each glyph's advance given draws glyph by glyph), over a clip, with
// the alpha bytes under it kept where nothing is covered.
TEST_F(TextTest, LaidOutRunsDrawAsTheirGlyphsOneByOne) {
  struct Case {
    const char16_t* face;
    int height, weight;
    bool italic, smooth;
    COLORREF colour;
  } cases[] = {
      {u"DIR540", 22, FW_NORMAL, false, true, RGB(255, 255, 255)},
      {u"DIR540", 22, FW_NORMAL, false, true, RGB(200, 30, 90)},  // the same font, another colour
      {u"DIR540", 15, FW_NORMAL, false, true, RGB(255, 255, 255)},
      {u"arial", 22, FW_BOLD, false, true, RGB(10, 240, 60)},
      {u"arial", 30, FW_NORMAL, true, true, RGB(255, 255, 0)},  // sheared glyphs cover each other's pixels
      {u"Tahoma", 13, FW_NORMAL, false, false, RGB(0, 0, 0)},
      {u"DIR540", 22, FW_NORMAL, false, true, RGB(255, 255, 255)},
  };
  const int w = 320, h = 48;
  const RECT clip{6, 4, 250, 40};
  // A fixed seed makes the backgrounds the same on every run, so a failure can be repeated.
  std::mt19937 random(7);
  Canvas32 run(w, h), glyphs(w, h);
  // Draws the text as a run on one canvas and glyph by glyph on the other, over equal backgrounds,
  // and requires equal bits. It makes and deletes a font for each call, so a kept layout has to be
  // found again for a new handle with the same properties.
  auto compare = [&](const Case& k, const std::u16string& text, const char* what) {
    HFONT font = CreateFontW(k.height, 0, 0, 0, k.weight, k.italic, 0, 0, DEFAULT_CHARSET, 0, 0,
                             k.smooth ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY, 0, k.face);
    // Both canvases get the same random value, including the top byte. Blending is thus tested
    // over many colours, and a changed alpha byte shows as a difference.
    for (int i = 0; i < w * h; ++i) run.bits[i] = glyphs.bits[i] = random();
    const std::vector<uint32_t> before(run.bits, run.bits + w * h);
    std::vector<INT> ends(text.size()), advances(text.size());
    for (Canvas32* c : {&run, &glyphs}) {
      SelectObject(c->dc, font);
      SetBkMode(c->dc, TRANSPARENT);
      SetTextColor(c->dc, k.colour);
      IntersectClipRect(c->dc, clip.left, clip.top, clip.right, clip.bottom);
    }
    SIZE size{};
    ASSERT_TRUE(GetTextExtentExPointW(glyphs.dc, text.c_str(), int(text.size()), 0, nullptr, ends.data(), &size));
    // The measuring call gives running totals, and the differences are the single advances: totals
    // of 8, 13 and 20 give 8, 5 and 7.
    for (size_t i = 0; i < text.size(); ++i) advances[i] = ends[i] - (i ? ends[i - 1] : 0);
    TextOutW(run.dc, 0, 8, text.c_str(), int(text.size()));
    ExtTextOutW(glyphs.dc, 0, 8, 0, nullptr, text.c_str(), UINT(text.size()), advances.data());
    int ink = 0;
    for (int i = 0; i < w * h; ++i) {
      ASSERT_EQ(run.bits[i], glyphs.bits[i]) << what << " case " << (&k - cases) << " at " << i % w << ","
                                             << i / w;
      ink += run.bits[i] != before[size_t(i)];
    }
    // Guards against both canvases matching because nothing was drawn on either.
    EXPECT_GT(ink, 60) << what << " case " << (&k - cases);
    for (Canvas32* c : {&run, &glyphs}) {
      SelectClipRgn(c->dc, nullptr);
      SelectObject(c->dc, GetStockObject(SYSTEM_FONT));
    }
    DeleteObject(font);
  };
  // Mixes Latin with Hangul, which may come from another face, and has sequences such as ffi and
  // WAVA that ligatures or kerning could place differently in a run than glyph by glyph.
  const std::u16string text = u"Navigation 한글 ffi//WAVA";
  for (const Case& k : cases) compare(k, text, "first");
  // By the second pass the other fonts and colours have been used in between, so a layout kept
  // under the wrong font or with its colour baked in would fail here.
  for (const Case& k : cases) compare(k, text, "again");
  // Many other runs of one font push the first ones out of its cache.
  for (int i = 0; i < 600; ++i) compare(cases[0], u"Label " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                                      std::u16string(size_t(1 + i / 26), u'x'), "other");
  // The 600 labels above are all different: 0 gives "Label Ax" and 27 gives "Label Bxx". Whether
  // the first text is still kept or laid out again, it must draw the same.
  compare(cases[0], text, "after many");
}

TEST_F(TextTest, AddedFontIsFoundByItsStemAndUnknownFacesFallBack) {
  std::filesystem::create_directories(HostPath("ResidentFlash/System"));
  // The file name VNR differs from the family name inside the font, so the two lookups below can
  // be told apart. The copy throws if the host does not have this font installed.
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", HostPath("ResidentFlash/System/VNR.ttf"));
  HDC dc = CreateCompatibleDC(nullptr);
  // Eight narrow letters are far wider in a monospaced face than in a proportional one, so the
  // width reveals which face was chosen.
  auto width = [&](const char16_t* face) {
    HFONT f = Font(20, face);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE s{};
    GetTextExtentPoint32W(dc, u"iiiiiiii", 8, &s);
    SelectObject(dc, old);
    DeleteObject(f);
    return s.cx;
  };
  LONG unknown = width(u"NoSuchFace");
  EXPECT_GT(unknown, 0) << "an unknown face falls back";
  EXPECT_EQ(width(u"VNR"), unknown) << "not added yet";
  ASSERT_EQ(AddFontResourceW(u"\\ResidentFlash\\System\\VNR.ttf"), 1);
  LONG vnr = width(u"VNR");
  EXPECT_GT(vnr, unknown) << "the monospaced face is used";
  EXPECT_EQ(width(u"DejaVu Sans Mono"), vnr) << "and by family name";
  EXPECT_TRUE(RemoveFontResourceW(u"\\ResidentFlash\\System\\VNR.ttf"));
  // Removal must also drop whatever was remembered for the name, so the lookup falls back as it
  // did before.
  EXPECT_EQ(width(u"VNR"), unknown);
  EXPECT_EQ(AddFontResourceW(u"\\ResidentFlash\\System\\missing.ttf"), 0);
  DeleteDC(dc);
}

}  // namespace

namespace {

class TextLayoutTest : public hutest::DeviceTest {};

TEST_F(TextLayoutTest, EllipsisAndWordBreakStayInsideTheBox) {
  Canvas32 c(200, 80);
  HFONT font = Font(18, u"DIR540");
  SelectObject(c.dc, font);
  SetTextColor(c.dc, RGB(255, 255, 255));
  SetBkMode(c.dc, TRANSPARENT);
  RECT box{10, 0, 70, 20};
  // DT_NOCLIP matters here: with clipping on, a line that was too long would be cut at 70 and the
  // check would pass without a working ellipsis.
  DrawTextW(c.dc, u"A very long caption indeed", -1, &box, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
  RECT ink = c.Ink(0);
  EXPECT_LE(ink.right, 70) << "the ellipsis keeps the line inside";
  // The shortened line must still use much of the box, so cutting it down to almost nothing fails.
  EXPECT_GT(ink.right, 40);
  c.Fill(0);
  RECT wrap{0, 0, 40, 80};
  int h = DrawTextW(c.dc, u"one two three", -1, &wrap, DT_LEFT | DT_WORDBREAK);
  // Two lines of a font 18 high make 36, the least height if the text wraps at all.
  EXPECT_GE(h, 36);
  ink = c.Ink(0);
  EXPECT_LE(ink.right, 40);
  EXPECT_GT(ink.bottom, 20) << "more than one line";
  c.Fill(0);
  RECT amp{0, 0, 200, 20};
  SIZE withPrefix{}, plain{};
  RECT calc1 = amp, calc2 = amp;
  DrawTextW(c.dc, u"&Save", -1, &calc1, DT_CALCRECT | DT_SINGLELINE);
  DrawTextW(c.dc, u"Save", -1, &calc2, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc1.right, calc2.right) << "the prefix mark is not drawn";
  DrawTextW(c.dc, u"&Save", -1, &calc1, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  // With DT_NOPREFIX the ampersand is an ordinary character and adds its own width.
  EXPECT_GT(calc1.right, calc2.right);
  (void)withPrefix;
  (void)plain;
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
}

}  // namespace
