// Drawing on a 32-bit picture for the skin's stand-ins: solid and graded fills, smooth shapes,
// and captions fitted to their box.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gdi/dc.h"
#include "gdi/text.h"

namespace skingen {

// The colours every stand-in shares.
constexpr COLORREF kKeyMagenta = RGB(255, 0, 255);
constexpr COLORREF kInk = RGB(236, 240, 244);      // captions and icons
constexpr COLORREF kInkDim = RGB(118, 126, 138);   // a disabled control's caption
constexpr COLORREF kWell = RGB(12, 15, 21);        // behind opaque buttons: the strips they stand on
constexpr COLORREF kPanel = RGB(24, 30, 40);
constexpr COLORREF kLine = RGB(58, 70, 90);
constexpr COLORREF kGreen = RGB(49, 226, 145);     // the screens' own text green (lit values, progress)

// Names the face of every stand-in's text: without a name the device's narrow system face draws it.
void UseSkinFace(LOGFONTW& lf);

COLORREF Mix(COLORREF a, COLORREF b, int t);  // t of 256 towards b
// The main menu's background at row y in the theme's accent: its title band, the band's line, the
// graded middle and the strip of the bottom row. The pictures laid on the menu stand on it.
COLORREF MenuGround(int y, COLORREF accent);
// Whether a point lies in a rectangle with rounded corners of that radius.
bool InRound(double x, double y, RECT r, double radius);

class Painter {
 public:
  Painter(HDC dc, uint32_t* bits, int w, int h) : m_dc(dc), m_bits(bits), m_w(w), m_h(h) {}
  int W() const { return m_w; }
  int H() const { return m_h; }
  HDC Dc() const { return m_dc; }

  COLORREF At(int x, int y) const;
  void Set(int x, int y, COLORREF c);
  void Fill(int x, int y, int w, int h, COLORREF c);
  void Fill(RECT r, COLORREF c) { Fill(r.left, r.top, r.right - r.left, r.bottom - r.top, c); }
  void Gradient(RECT r, COLORREF top, COLORREF bottom);
  void HGradient(RECT r, COLORREF left, COLORREF right);

  // A shape given by a test of points (x, y in pixels, centres at .5), blended by its coverage.
  // `hard` sets every pixel at least half covered to the colour and leaves the others, for
  // outlines that must meet a key colour without a blended fringe.
  using Inside = std::function<bool(double x, double y)>;
  void Shape(RECT box, const Inside& inside, COLORREF c, bool hard = false);
  void RoundRect(RECT r, double radius, COLORREF c, bool hard = false);
  void RoundGradient(RECT r, double radius, COLORREF top, COLORREF bottom, bool hard = false);
  void RoundFrame(RECT r, double radius, double width, COLORREF c);
  void Disc(double cx, double cy, double radius, COLORREF c, bool hard = false);
  void Ring(double cx, double cy, double radius, double width, COLORREF c);
  void Polygon(std::initializer_list<POINT> points, COLORREF c, bool hard = false);
  void PolygonF(const double* xy, int n, COLORREF c, bool hard = false);
  void Line(double x0, double y0, double x1, double y1, double width, COLORREF c);
  // Every pixel that no part of the shape covers takes the key colour: a keyed picture's outline
  // then blends only with what the shape was drawn over, never with the key.
  void KeyOutside(const Inside& inside, COLORREF key);
  // Every pixel still exactly `mat` takes the key colour: symbols drawn smooth on the mat keep a
  // fringe of the mat's dark, not of the key.
  void KeyMat(COLORREF mat, COLORREF key);

  // Text in the box, centred unless `format` says otherwise, at `height` or the largest height
  // down to `minHeight` whose every line fits the box less `margin` on each side; "\n" breaks lines.
  // Returns the height used, 0 when even the smallest does not fit (nothing is drawn then).
  int Text(const std::u16string& text, RECT box, int height, COLORREF c, int weight = 700,
           UINT format = DT_CENTER, int minHeight = 10, int margin = 3);
  int Text(const char* utf8, RECT box, int height, COLORREF c, int weight = 700, UINT format = DT_CENTER,
           int minHeight = 10, int margin = 3);
  // The width and height of one line of text at a height.
  SIZE Measure(const std::u16string& line, int height, int weight = 700) const;

 private:
  HDC m_dc;
  uint32_t* m_bits;
  int m_w, m_h;
};

}  // namespace skingen
