/*
 * Draws fills, smooth shapes and captions into one 32-bit picture held in memory. The curved and
 * slanted shapes are each turned into a yes-or-no test of points, which Shape samples to find how
 * much of a pixel is covered. Soft edges mix with the pixels already there, so grounds must be
 * painted before what stands on them, and the keying passes come after the drawing they are to
 * trim. Text goes through GDI instead, on a device context that must have the same picture
 * selected.
 */
#include "paint.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gdi/screen.h"
#include "kernel/devroot.h"

namespace skingen {

// Each channel moves on its own in whole steps: from 200 to 100 at t = 64 it becomes 200 - 100 *
// 64 / 256 = 175. At 0 the result is exactly a and at 256 exactly b; t is not clamped, so callers
// keep it in that range.
COLORREF Mix(COLORREF a, COLORREF b, int t) {
  auto m = [t](int x, int y) { return x + (y - x) * t / 256; };
  return RGB(m(GetRValue(a), GetRValue(b)), m(GetGValue(a), GetGValue(b)), m(GetBValue(a), GetBValue(b)));
}

COLORREF MenuGround(int y, COLORREF accent) {
  if (y < 56) return Mix(RGB(20, 26, 36), accent, 60);
  if (y < 58) return accent;
  if (y >= 419) return kWell;
  // The scale runs over the full height of rows 0 to 479, not just the middle part. Row 58
  // therefore starts at t = 30 and row 418 ends at 223, and neither end colour is reached.
  return Mix(RGB(18, 24, 34), RGB(6, 8, 12), y * 256 / 479);
}

// Reads without a bounds check, unlike Set and Fill, which clip to the picture. Callers must pass
// a point inside it.
COLORREF Painter::At(int x, int y) const {
  return platform::gdi::ColorFromPixel(m_bits[size_t(y) * size_t(m_w) + size_t(x)] & 0xFFFFFF);
}

void Painter::Set(int x, int y, COLORREF c) {
  if (x >= 0 && y >= 0 && x < m_w && y < m_h) m_bits[size_t(y) * size_t(m_w) + size_t(x)] = platform::gdi::PixelFromColor(c);
}

void Painter::Fill(int x, int y, int w, int h, COLORREF c) {
  const uint32_t p = platform::gdi::PixelFromColor(c);
  // Clipping the loop bounds lets a rectangle hang over any edge. A width or height of zero or
  // less draws nothing.
  for (int j = std::max(0, y); j < std::min(m_h, y + h); ++j)
    for (int i = std::max(0, x); i < std::min(m_w, x + w); ++i) m_bits[size_t(j) * size_t(m_w) + size_t(i)] = p;
}

void Painter::Gradient(RECT r, COLORREF top, COLORREF bottom) {
  const int h = r.bottom - r.top;
  // Dividing by h - 1 makes the last row exactly the bottom colour: five rows get t = 0, 64, 128,
  // 192 and 256. A single row would divide by zero, so it takes the top colour.
  for (int y = r.top; y < r.bottom; ++y) Fill(r.left, y, r.right - r.left, 1, Mix(top, bottom, h > 1 ? (y - r.top) * 256 / (h - 1) : 0));
}

void Painter::HGradient(RECT r, COLORREF left, COLORREF right) {
  const int w = r.right - r.left;
  for (int x = r.left; x < r.right; ++x) Fill(x, r.top, 1, r.bottom - r.top, Mix(left, right, w > 1 ? (x - r.left) * 256 / (w - 1) : 0));
}

// The box only limits which pixels are tested, so it must enclose the whole shape or the shape is
// cut off at its edge. It may reach outside the picture, because it is clipped first.
void Painter::Shape(RECT box, const Inside& inside, COLORREF c, bool hard) {
  constexpr int kGrid = 4;  // 16 samples a pixel
  const int x0 = std::max<int>(0, box.left), x1 = std::min<int>(m_w, box.right);
  const int y0 = std::max<int>(0, box.top), y1 = std::min<int>(m_h, box.bottom);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int n = 0;
      // The samples lie at .125, .375, .625 and .875 of the pixel in both directions, and n counts
      // those inside.
      for (int sy = 0; sy < kGrid; ++sy)
        for (int sx = 0; sx < kGrid; ++sx) n += inside(x + (sx + 0.5) / kGrid, y + (sy + 0.5) / kGrid);
      if (n == 0) continue;
      if (hard) {
        if (n * 2 >= kGrid * kGrid) Set(x, y, c);
      } else {
        // Partial cover mixes with the current pixel: 4 samples of 16 give t = 64, a quarter of
        // the way to c. Drawing the same soft edge twice would thus make it heavier.
        Set(x, y, n == kGrid * kGrid ? c : Mix(At(x, y), c, n * 256 / (kGrid * kGrid)));
      }
    }
}

void Painter::KeyOutside(const Inside& inside, COLORREF key) {
  constexpr int kGrid = 4;
  for (int y = 0; y < m_h; ++y)
    for (int x = 0; x < m_w; ++x) {
      bool any = false;
      // Uses the same sample points as Shape, so a pixel that Shape touched with the same test is
      // never keyed. Sample 6, for example, is column 2 of row 1, at (.625, .375).
      for (int s = 0; s < kGrid * kGrid && !any; ++s) any = inside(x + (s % kGrid + 0.5) / kGrid, y + (s / kGrid + 0.5) / kGrid);
      if (!any) Set(x, y, key);
    }
}

void Painter::KeyMat(COLORREF mat, COLORREF key) {
  for (int y = 0; y < m_h; ++y)
    for (int x = 0; x < m_w; ++x)
      if (At(x, y) == mat) Set(x, y, key);
}

bool InRound(double x, double y, RECT r, double radius) {
  if (x < r.left || x > r.right || y < r.top || y > r.bottom) return false;
  // Finds the nearest point of the rectangle shrunk by the radius and measures from there. In a
  // 20x20 box at the origin with radius 5, (1, 1) is 32 squared from (5, 5), over 25 and so
  // outside, while (10, 1) is 16 from (10, 5) and inside. The radius must not exceed half the
  // shorter side, since clamp needs its low bound not above its high one.
  const double cx = std::clamp(x, r.left + radius, r.right - radius), cy = std::clamp(y, r.top + radius, r.bottom - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

namespace {

// Whether a point lies inside a polygon (even-odd).
bool InPolygon(const double* xy, int n, double x, double y) {
  bool in = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
    // Counts the edges crossed to the right of the point. Treating one end as open counts a shared
    // corner once, and it skips level edges, which would divide by zero.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

}  // namespace

void Painter::RoundRect(RECT r, double radius, COLORREF c, bool hard) {
  // The inside is filled at once; only the rim is sampled.
  const int rad = int(std::ceil(radius)) + 1;
  // The two fills form a cross that leaves out the corner squares, so these still show the ground
  // when Shape blends into them. A radius of 6 gives squares of 7 pixels.
  Fill(r.left + rad, r.top, r.right - r.left - 2 * rad, r.bottom - r.top, c);
  Fill(r.left, r.top + rad, r.right - r.left, r.bottom - r.top - 2 * rad, c);
  auto in = [&](double x, double y) { return InRound(x, y, r, radius); };
  Shape(RECT{r.left, r.top, r.left + rad, r.top + rad}, in, c, hard);
  Shape(RECT{r.right - rad, r.top, r.right, r.top + rad}, in, c, hard);
  Shape(RECT{r.left, r.bottom - rad, r.left + rad, r.bottom}, in, c, hard);
  Shape(RECT{r.right - rad, r.bottom - rad, r.right, r.bottom}, in, c, hard);
  // Straight edges of a rectangle on whole pixels need no blending.
}

void Painter::RoundGradient(RECT r, double radius, COLORREF top, COLORREF bottom, bool hard) {
  const int h = r.bottom - r.top;
  for (int y = r.top; y < r.bottom; ++y) {
    const COLORREF c = Mix(top, bottom, h > 1 ? (y - r.top) * 256 / (h - 1) : 0);
    // Each row is a box one pixel high, but the test uses the whole rectangle, so the corners
    // curve as in RoundRect.
    Shape(RECT{r.left, y, r.right, y + 1}, [&](double x, double yy) { return InRound(x, yy, r, radius); }, c, hard);
  }
}

void Painter::RoundFrame(RECT r, double radius, double width, COLORREF c) {
  const RECT in{LONG(r.left + width), LONG(r.top + width), LONG(r.right - width), LONG(r.bottom - width)};
  // Taking the width off the radius keeps both curves around the same centre: radius 8 and width 2
  // leave 6 inside.
  const double inner = std::max(0.0, radius - width);
  auto ring = [&](double x, double y) { return InRound(x, y, r, radius) && !InRound(x, y, in, inner); };
  // The band is deep enough for the corner curve and the line. The side strips start below the top
  // band and stop above the bottom one, so in a frame at least two bands high no pixel is blended
  // twice.
  const int band = int(std::ceil(std::max(radius, width))) + 1;
  Shape(RECT{r.left, r.top, r.right, r.top + band}, ring, c);
  Shape(RECT{r.left, r.bottom - band, r.right, r.bottom}, ring, c);
  Shape(RECT{r.left, r.top + band, r.left + band, r.bottom - band}, ring, c);
  Shape(RECT{r.right - band, r.top + band, r.right, r.bottom - band}, ring, c);
}

void Painter::Disc(double cx, double cy, double radius, COLORREF c, bool hard) {
  // The casts drop fractions and the right and bottom edges are exclusive, hence the uneven
  // margins: a centre of 10 with radius 4.5 spans 4 to 16.
  Shape(RECT{LONG(cx - radius - 1), LONG(cy - radius - 1), LONG(cx + radius + 2), LONG(cy + radius + 2)},
        [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; }, c, hard);
}

void Painter::Ring(double cx, double cy, double radius, double width, COLORREF c) {
  // The width is measured inwards from the radius and should not exceed it, because the inner
  // radius is compared squared.
  const double inner = radius - width;
  Shape(RECT{LONG(cx - radius - 1), LONG(cy - radius - 1), LONG(cx + radius + 2), LONG(cy + radius + 2)},
        [&](double x, double y) {
          const double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
          return d <= radius * radius && d >= inner * inner;
        },
        c);
}

// Takes n points as x, y pairs, at least one, and closes the outline from the last back to the
// first. Whole numbers are pixel corners, not centres.
void Painter::PolygonF(const double* xy, int n, COLORREF c, bool hard) {
  double l = xy[0], t = xy[1], r = xy[0], b = xy[1];
  for (int i = 1; i < n; ++i) l = std::min(l, xy[2 * i]), r = std::max(r, xy[2 * i]), t = std::min(t, xy[2 * i + 1]), b = std::max(b, xy[2 * i + 1]);
  Shape(RECT{LONG(l) - 1, LONG(t) - 1, LONG(r) + 2, LONG(b) + 2}, [&](double x, double y) { return InPolygon(xy, n, x, y); }, c,
        hard);
}

void Painter::Polygon(std::initializer_list<POINT> points, COLORREF c, bool hard) {
  std::vector<double> xy;
  for (const POINT& p : points) xy.push_back(p.x), xy.push_back(p.y);
  PolygonF(xy.data(), int(points.size()), c, hard);
}

void Painter::Line(double x0, double y0, double x1, double y1, double width, COLORREF c) {
  // The floor on the squared length prevents a division by zero when both ends coincide; the line
  // is then a dot as wide as the line.
  const double dx = x1 - x0, dy = y1 - y0, len2 = std::max(1e-9, dx * dx + dy * dy), half = width / 2;
  Shape(RECT{LONG(std::min(x0, x1) - half - 1), LONG(std::min(y0, y1) - half - 1), LONG(std::max(x0, x1) + half + 2),
             LONG(std::max(y0, y1) + half + 2)},
        [&](double x, double y) {
          // Clamping t to the ends gives round caps. For a line from (0, 0) to (10, 0) of width 4,
          // the point (11, 1) is measured from (10, 0): 2 is within 4, so it is inside.
          const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0);
          const double px = x0 + t * dx - x, py = y0 + t * dy - y;
          return px * px + py * py <= half * half;
        },
        c);
}

void UseSkinFace(LOGFONTW& lf) {
  const std::u16string face = u"DejaVu Sans";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  lf.lfFaceName[face.size()] = 0;
}

namespace {

// Keeps a font selected for as long as the object lives, then restores the previous one before
// deleting its own. Measuring and drawing must happen within that scope.
struct Font {
  HDC dc;
  HFONT font, old;
  Font(HDC d, int height, int weight) : dc(d) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = 4;
    UseSkinFace(lf);
    font = CreateFontIndirectW(&lf);
    old = HFONT(SelectObject(dc, font));
  }
  ~Font() {
    SelectObject(dc, old);
    DeleteObject(font);
  }
};

std::vector<std::u16string> Lines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find(u'\n', start)) != std::u16string::npos; start = at + 1) lines.push_back(text.substr(start, at - start));
  // The rest after the last break is always added, so empty text gives one empty line and a
  // trailing break adds one.
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

SIZE Painter::Measure(const std::u16string& line, int height, int weight) const {
  Font f(m_dc, height, weight);
  SIZE s{};
  GetTextExtentPoint32W(m_dc, line.c_str(), int(line.size()), &s);
  return s;
}

int Painter::Text(const std::u16string& text, RECT box, int height, COLORREF c, int weight, UINT format, int minHeight,
                  int margin) {
  const std::vector<std::u16string> lines = Lines(text);
  const int width = box.right - box.left - 2 * margin, room = box.bottom - box.top - 2 * margin;
  // Tries each height from the largest down and draws at the first that fits, with a new font for
  // every measurement.
  for (int h = height; h >= minHeight; --h) {
    const int lineH = h + h / 4;
    // The gap below the last line is not counted. Two lines in a box 50 high with margin 3 have 44
    // to use: height 20 needs 50 - 5 = 45 and fails, height 19 needs 46 - 4 = 42 and fits.
    bool fits = int(lines.size()) * lineH - (lineH - h) <= room;
    for (const auto& line : lines) fits = fits && Measure(line, h, weight).cx <= width;
    if (!fits) continue;
    Font f(m_dc, h, weight);
    SetBkMode(m_dc, TRANSPARENT);
    SetTextColor(m_dc, c);
    // Centres the block of lines vertically whatever the format: with two lines of 23 in a box of
    // 50, the first starts 2 below the top.
    int top = box.top + (box.bottom - box.top - int(lines.size()) * lineH) / 2;
    for (const auto& line : lines) {
      RECT r{box.left + margin, top, box.right - margin, top + lineH};
      // Only the horizontal alignment is taken from the caller's format. DT_VCENTER works only
      // together with DT_SINGLELINE, which is why each line is drawn separately.
      DrawTextW(m_dc, line.c_str(), int(line.size()), &r, (format & (DT_CENTER | DT_RIGHT)) | DT_VCENTER | DT_SINGLELINE);
      top += lineH;
    }
    return h;
  }
  return 0;
}

int Painter::Text(const char* utf8, RECT box, int height, COLORREF c, int weight, UINT format, int minHeight, int margin) {
  return Text(platform::FromUtf8(utf8), box, height, c, weight, format, minHeight, margin);
}

}  // namespace skingen
