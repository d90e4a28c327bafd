/*
 * Draws each icon as simple geometry scaled to the caller's box, so one description serves every
 * size. DrawIcon builds a Frame from the box and picks the shapes by icon. Plain outlines go
 * through Poly and Bar to the painter as polygons, shapes with holes or arcs go through Unit as a
 * yes-or-no test per point, and discs and lines are converted with the Frame at the call. Nothing
 * is kept between calls. Later shapes land on earlier ones, which matters where the colours
 * differ, as in RepeatOff and Recorder.
 */
#include "icons.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace skingen {
namespace {


// Coordinates from -1..1 across the largest square centred in the box.
struct Frame {
  // Centre and half side in pixels, as doubles so that an odd-sized box keeps its half pixel. A
  // box of 0, 0, 40, 20 gives cx = 20, cy = 10 and u = 10, so unit x from -1 to 1 spans pixels 10
  // to 30. Unit y grows downward like the pixels, so negative y is the upper half.
  double cx, cy, u;
  explicit Frame(RECT b) : cx((b.left + b.right) / 2.0), cy((b.top + b.bottom) / 2.0), u(std::min(b.right - b.left, b.bottom - b.top) / 2.0) {}
  double X(double x) const { return cx + x * u; }
  double Y(double y) const { return cy + y * u; }
  // The inverse of X and Y, used by Unit. Both divide by u, so the box must have a width and a
  // height.
  double ToX(double px) const { return (px - cx) / u; }
  double ToY(double py) const { return (py - cy) / u; }
  // The square with a margin of about two pixels, so that edge pixels are tested too. The extra
  // one on the right and bottom makes up for the cast to LONG cutting off the fraction.
  RECT Box() const { return RECT{LONG(cx - u - 2), LONG(cy - u - 2), LONG(cx + u + 3), LONG(cy + u + 3)}; }
};

// The list holds x, y pairs, so its length must be even. It is copied because the elements of an
// initializer list cannot be changed in place.
void Poly(Painter& p, const Frame& f, std::initializer_list<double> unit, COLORREF c) {
  std::vector<double> xy(unit);
  for (size_t i = 0; i < xy.size(); i += 2) xy[i] = f.X(xy[i]), xy[i + 1] = f.Y(xy[i + 1]);
  p.PolygonF(xy.data(), int(xy.size() / 2), c);
}

void Bar(Painter& p, const Frame& f, double l, double t, double r, double b, COLORREF c) {
  Poly(p, f, {l, t, r, t, r, b, l, b}, c);
}

// Each value tells on which side of one edge the point lies. The point is outside when the signs
// differ, so the corners may be given in either turning direction, and a point on an edge counts
// as inside.
bool InTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
  auto side = [](double px, double py, double qx, double qy, double rx, double ry) { return (qx - px) * (ry - py) - (qy - py) * (rx - px); };
  const double d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, cx, cy, x, y), d3 = side(cx, cy, ax, ay, x, y);
  return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
}

// All four edges belong to the box, so a cut-out written as !InBox also removes its own edge.
bool InBox(double x, double y, double l, double t, double r, double b) { return x >= l && x <= r && y >= t && y <= b; }

// A shape tested in unit coordinates.
void Unit(Painter& p, const Frame& f, const std::function<bool(double, double)>& in, COLORREF c) {
  // The painter asks in pixels and the shape answers in unit coordinates, so each point is
  // converted back first.
  p.Shape(f.Box(), [&](double x, double y) { return in(f.ToX(x), f.ToY(y)); }, c);
}

// The point x, y is the middle of the base, not the tip, and dx, dy must have length 1 for size to
// hold. At 0.5, -0.5 pointing right with size 0.28, the tip is at 0.78, -0.5 and the base runs
// from y = -0.724 to -0.276.
void Arrowhead(Painter& p, const Frame& f, double x, double y, double dx, double dy, double size, COLORREF c) {
  const double nx = -dy, ny = dx;
  Poly(p, f, {x + dx * size, y + dy * size, x + nx * size * 0.8, y + ny * size * 0.8, x - nx * size * 0.8, y - ny * size * 0.8}, c);
}

// A ring with a gap and an arrowhead at one end of it: clockwise for repeating, the other way
// for going back to the start.
void Circle(Painter& p, const Frame& f, bool clockwise, COLORREF c) {
  Unit(p, f,
       [clockwise](double x, double y) {
         // Since y grows downward, the angle grows clockwise on the screen.
         const double r = std::hypot(x, y), a = std::atan2(y, x);  // a = 0 to the right, -pi/2 up
         // The gap lies to the upper right for clockwise and to the upper left otherwise. In both
         // cases one end is close to the top, at -1.45 or -1.7, and the head is placed there.
         const bool gap = clockwise ? (a > -1.45 && a < -0.55) : (a > -2.6 && a < -1.7);
         return r <= 0.78 && r >= 0.52 && !gap;
       },
       c);
  // The head where the ring ends, pointing along it.
  const double a = clockwise ? -1.45 : -1.7, x = 0.65 * std::cos(a), y = 0.65 * std::sin(a);
  // The tangent of the circle at the ring's end. For a = -1.45 it is about 0.99, 0.12, to the
  // right and slightly down; for a = -1.7 it is about -0.99, 0.13, to the left and slightly down.
  const double dx = clockwise ? -std::sin(a) : std::sin(a), dy = clockwise ? std::cos(a) : -std::cos(a);
  // The base is moved back by 0.08 so that the head overlaps the ring and leaves no seam. The
  // radius of 0.65 used for x and y is the middle of the ring's 0.52 to 0.78.
  Arrowhead(p, f, x - dx * 0.08, y - dy * 0.08, dx, dy, 0.34, c);
}

void Camera(Painter& p, const Frame& f, COLORREF c) {
  Unit(p, f,
       [](double x, double y) {
         const bool body = InBox(x, y, -0.9, -0.45, 0.9, 0.7) || InBox(x, y, -0.35, -0.7, 0.3, -0.4);
         // The lens is a ring left out of the body between radius 0.22 and 0.4; the disc inside it
         // is filled again.
         const double d = std::hypot(x, y - 0.12);
         return body && !(d < 0.4 && d > 0.22);
       },
       c);
}

}  // namespace

void DrawIcon(Painter& p, Icon icon, RECT box, COLORREF c) {
  const Frame f(box);
  switch (icon) {
    case Icon::None: return;
    case Icon::Play: return Poly(p, f, {-0.5, -0.78, 0.8, 0, -0.5, 0.78}, c);
    case Icon::Pause: Bar(p, f, -0.6, -0.75, -0.18, 0.75, c); return Bar(p, f, 0.18, -0.75, 0.6, 0.75, c);
    case Icon::Stop: return Bar(p, f, -0.62, -0.62, 0.62, 0.62, c);
    // The second triangle's tip at 0.0 reaches just past the first one's base at 0.02, so the two
    // join. Forward mirrors this.
    case Icon::Back: Poly(p, f, {0.02, -0.62, -0.92, 0, 0.02, 0.62}, c); return Poly(p, f, {0.92, -0.62, 0.0, 0, 0.92, 0.62}, c);
    case Icon::Forward: Poly(p, f, {-0.02, -0.62, 0.92, 0, -0.02, 0.62}, c); return Poly(p, f, {-0.92, -0.62, 0.0, 0, -0.92, 0.62}, c);
    case Icon::Previous:
      Bar(p, f, -0.92, -0.6, -0.72, 0.6, c);
      Poly(p, f, {0.12, -0.6, -0.72, 0, 0.12, 0.6}, c);
      return Poly(p, f, {0.92, -0.6, 0.08, 0, 0.92, 0.6}, c);
    case Icon::Next:
      Bar(p, f, 0.72, -0.6, 0.92, 0.6, c);
      Poly(p, f, {-0.12, -0.6, 0.72, 0, -0.12, 0.6}, c);
      return Poly(p, f, {-0.92, -0.6, -0.08, 0, -0.92, 0.6}, c);
    case Icon::Home:
      return Unit(p, f,
                  [](double x, double y) {
                    const bool roof = InTriangle(x, y, -0.95, -0.02, 0, -0.9, 0.95, -0.02);
                    // The door is cut down to 0.83, a little below the wall's end at 0.82, so no
                    // strip of colour stays under it.
                    const bool body = InBox(x, y, -0.62, -0.1, 0.62, 0.82) && !InBox(x, y, -0.17, 0.3, 0.17, 0.83);
                    return roof || body;
                  },
                  c);
    case Icon::Navigation: return Poly(p, f, {0, -0.92, 0.72, 0.82, 0, 0.42, -0.72, 0.82}, c);
    case Icon::Tv:
      Unit(p, f,
           [](double x, double y) { return InBox(x, y, -0.92, -0.48, 0.92, 0.78) && !InBox(x, y, -0.74, -0.3, 0.74, 0.6); }, c);
      p.Line(f.X(0), f.Y(-0.5), f.X(-0.42), f.Y(-0.92), f.u * 0.14, c);
      return p.Line(f.X(0), f.Y(-0.5), f.X(0.42), f.Y(-0.92), f.u * 0.14, c);
    case Icon::Music:
      // The note's head reaches x = 0, inside the stem that starts at -0.06, so both read as one
      // shape.
      p.Disc(f.X(-0.32), f.Y(0.5), f.u * 0.32, c);
      Bar(p, f, -0.06, -0.85, 0.08, 0.5, c);
      return Poly(p, f, {0.08, -0.85, 0.62, -0.5, 0.62, -0.22, 0.08, -0.52}, c);
    case Icon::Movie:
      return Unit(p, f,
                  [](double x, double y) {
                    if (!InBox(x, y, -0.9, -0.68, 0.9, 0.68)) return false;
                    for (int k = 0; k < 5; ++k) {
                      // Five holes of width 0.18 at a pitch of 0.34: the first spans -0.78 to
                      // -0.6, the last 0.58 to 0.76. The same positions serve the top and bottom
                      // rows.
                      const double l = -0.78 + k * 0.34;
                      if (InBox(x, y, l, -0.57, l + 0.18, -0.4) || InBox(x, y, l, 0.4, l + 0.18, 0.57)) return false;
                    }
                    return !InBox(x, y, -0.62, -0.26, 0.62, 0.26) || InTriangle(x, y, -0.18, -0.2, 0.26, 0, -0.18, 0.2);
                  },
                  c);
    case Icon::Photo:
    case Icon::Picture:
      return Unit(p, f,
                  [](double x, double y) {
                    const bool frame = InBox(x, y, -0.92, -0.72, 0.92, 0.72) && !InBox(x, y, -0.76, -0.56, 0.76, 0.56);
                    const bool hills = InTriangle(x, y, -0.7, 0.56, -0.2, -0.1, 0.3, 0.56) || InTriangle(x, y, 0.0, 0.56, 0.36, 0.1, 0.74, 0.56);
                    const bool sun = std::hypot(x - 0.42, y + 0.26) < 0.15;
                    return frame || hills || sun;
                  },
                  c);
    case Icon::Settings:
      return Unit(p, f,
                  [](double x, double y) {
                    const double r = std::hypot(x, y), a = std::atan2(y, x);
                    // The cosine of eight times the angle peaks eight times per turn, which gives
                    // eight teeth. The threshold of 0.25 makes each tooth a little narrower than
                    // the space beside it.
                    const double outer = std::cos(8 * a) > 0.25 ? 0.92 : 0.7;
                    return r <= outer && r >= 0.3;
                  },
                  c);
    case Icon::Close:
      p.Line(f.X(-0.6), f.Y(-0.6), f.X(0.6), f.Y(0.6), f.u * 0.26, c);
      return p.Line(f.X(0.6), f.Y(-0.6), f.X(-0.6), f.Y(0.6), f.u * 0.26, c);
    case Icon::Up: return Poly(p, f, {-0.8, 0.5, 0, -0.6, 0.8, 0.5}, c);
    case Icon::Down: return Poly(p, f, {-0.8, -0.5, 0, 0.6, 0.8, -0.5}, c);
    case Icon::Left: return Poly(p, f, {0.5, -0.8, -0.6, 0, 0.5, 0.8}, c);
    case Icon::Right: return Poly(p, f, {-0.5, -0.8, 0.6, 0, -0.5, 0.8}, c);
    case Icon::Plus: Bar(p, f, -0.75, -0.13, 0.75, 0.13, c); return Bar(p, f, -0.13, -0.75, 0.13, 0.75, c);
    case Icon::Minus: return Bar(p, f, -0.75, -0.13, 0.75, 0.13, c);
    case Icon::Folder:
    case Icon::FolderUp: {
      const bool up = icon == Icon::FolderUp;
      return Unit(p, f,
                  [up](double x, double y) {
                    const bool shape = InBox(x, y, -0.95, -0.5, 0.95, 0.72) || InBox(x, y, -0.95, -0.7, -0.2, -0.4);
                    // The arrow is cut out of the folder rather than painted, so it needs no
                    // second colour. Its head and shaft overlap between y = 0.1 and 0.12.
                    const bool arrow = up && (InTriangle(x, y, -0.4, 0.12, 0, -0.32, 0.4, 0.12) || InBox(x, y, -0.13, 0.1, 0.13, 0.52));
                    return shape && !arrow;
                  },
                  c);
    }
    case Icon::Trash:
      return Unit(p, f,
                  [](double x, double y) {
                    const bool lid = InBox(x, y, -0.78, -0.7, 0.78, -0.54) || InBox(x, y, -0.24, -0.88, 0.24, -0.7);
                    // The sides taper: half the width is 0.62 at the top, y = -0.44, and about
                    // 0.49 at the bottom, y = 0.88.
                    const double half = 0.62 - (y + 0.44) * 0.1;
                    bool body = y >= -0.44 && y <= 0.88 && std::fabs(x) <= half;
                    for (double s : {-0.28, 0.0, 0.28})
                      if (y > -0.28 && y < 0.72 && std::fabs(x - s) < 0.055) body = false;
                    return lid || body;
                  },
                  c);
    case Icon::Options:
      for (double row : {-0.55, 0.0, 0.55}) Bar(p, f, -0.9, row - 0.07, 0.9, row + 0.07, c);
      p.Disc(f.X(-0.35), f.Y(-0.55), f.u * 0.2, c);
      p.Disc(f.X(0.4), f.Y(0.0), f.u * 0.2, c);
      return p.Disc(f.X(-0.1), f.Y(0.55), f.u * 0.2, c);
    case Icon::Slides:
      Unit(p, f, [](double x, double y) { return InBox(x, y, -0.62, -0.84, 0.92, 0.4) && !InBox(x, y, -0.48, -0.7, 0.78, 0.26); }, c);
      return Unit(p, f,
                  [](double x, double y) {
                    return InBox(x, y, -0.92, -0.4, 0.62, 0.84) && !InTriangle(x, y, -0.35, -0.08, 0.25, 0.22, -0.35, 0.52);
                  },
                  c);
    case Icon::Power:
      Unit(p, f,
           [](double x, double y) {
             const double r = std::hypot(x, y);
             // Without the y < 0 test the ring would open at the bottom as well. The opening is
             // wider than the bar, which leaves 0.2 free on each side of it.
             return r <= 0.82 && r >= 0.62 && !(y < 0 && std::fabs(x) < 0.3);
           },
           c);
      return Bar(p, f, -0.1, -0.95, 0.1, -0.1, c);
    case Icon::Reset: return Circle(p, f, false, c);
    case Icon::RepeatAll: return Circle(p, f, true, c);
    case Icon::RepeatOne:
      Circle(p, f, true, c);
      Bar(p, f, -0.04, -0.28, 0.1, 0.3, c);
      return Poly(p, f, {-0.04, -0.28, 0.1, -0.28, -0.2, -0.1}, c);
    case Icon::RepeatOff:
      // The ring is painted in a mix with black and the stroke across it in the full colour, so
      // the stroke has to come second.
      Circle(p, f, true, Mix(c, RGB(0, 0, 0), 110));
      return p.Line(f.X(-0.75), f.Y(0.75), f.X(0.75), f.Y(-0.75), f.u * 0.16, c);
    case Icon::ShuffleOn:
      p.Line(f.X(-0.9), f.Y(0.5), f.X(0.45), f.Y(-0.5), f.u * 0.15, c);
      p.Line(f.X(-0.9), f.Y(-0.5), f.X(0.45), f.Y(0.5), f.u * 0.15, c);
      Arrowhead(p, f, 0.5, -0.5, 1, 0, 0.28, c);
      return Arrowhead(p, f, 0.5, 0.5, 1, 0, 0.28, c);
    case Icon::ShuffleOff:
      p.Line(f.X(-0.9), f.Y(-0.4), f.X(0.45), f.Y(-0.4), f.u * 0.15, c);
      p.Line(f.X(-0.9), f.Y(0.4), f.X(0.45), f.Y(0.4), f.u * 0.15, c);
      Arrowhead(p, f, 0.5, -0.4, 1, 0, 0.28, c);
      return Arrowhead(p, f, 0.5, 0.4, 1, 0, 0.28, c);
    case Icon::Equaliser: {
      // Heights of the three knobs; a negative one sits above the middle.
      const double knob[3] = {0.3, -0.4, 0.1};
      for (int k = 0; k < 3; ++k) {
        const double x = -0.6 + k * 0.6;
        Bar(p, f, x - 0.06, -0.85, x + 0.06, 0.85, c);
        Bar(p, f, x - 0.24, knob[k] - 0.12, x + 0.24, knob[k] + 0.12, c);
      }
      return;
    }
    case Icon::Speaker:
    case Icon::Mute:
      // Both icons share this cone. Mute adds a cross and returns, Speaker goes on to the sound
      // waves.
      Poly(p, f, {-0.92, -0.3, -0.48, -0.3, 0.02, -0.78, 0.02, 0.78, -0.48, 0.3, -0.92, 0.3}, c);
      if (icon == Icon::Mute) {
        p.Line(f.X(0.28), f.Y(-0.32), f.X(0.9), f.Y(0.32), f.u * 0.15, c);
        return p.Line(f.X(0.9), f.Y(-0.32), f.X(0.28), f.Y(0.32), f.u * 0.15, c);
      }
      return Unit(p, f,
                  [](double x, double y) {
                    const double r = std::hypot(x + 0.1, y);
                    // Two arcs around a centre at x = -0.1, limited to about 49 degrees above and
                    // below the axis. The x test drops the matching arcs on the left, which would
                    // fall on the cone. The point 0.35, 0 has r = 0.45 and lies in the inner arc.
                    return x > 0.18 && std::fabs(y) < 0.75 * r && ((r > 0.38 && r < 0.52) || (r > 0.68 && r < 0.82));
                  },
                  c);
    case Icon::Radio:
      Unit(p, f,
           [](double x, double y) {
             const bool body = InBox(x, y, -0.92, -0.3, 0.92, 0.8) && !(std::hypot(x + 0.4, y - 0.25) < 0.3);
             return body && !InBox(x, y, 0.2, -0.1, 0.72, 0.05) && !InBox(x, y, 0.2, 0.25, 0.72, 0.4);
           },
           c);
      return p.Line(f.X(-0.7), f.Y(-0.3), f.X(0.55), f.Y(-0.9), f.u * 0.12, c);
    case Icon::SdCard: return Poly(p, f, {-0.55, -0.85, 0.3, -0.85, 0.6, -0.55, 0.6, 0.85, -0.55, 0.85}, c);
    case Icon::Usb:
      Bar(p, f, -0.1, -0.6, 0.1, 0.7, c);
      Poly(p, f, {-0.3, -0.55, 0, -0.95, 0.3, -0.55}, c);
      p.Line(f.X(0), f.Y(0.35), f.X(-0.5), f.Y(-0.05), f.u * 0.16, c);
      p.Line(f.X(0), f.Y(0.15), f.X(0.5), f.Y(-0.25), f.u * 0.16, c);
      p.Disc(f.X(-0.5), f.Y(-0.12), f.u * 0.16, c);
      Bar(p, f, 0.36, -0.45, 0.64, -0.2, c);
      return p.Disc(f.X(0), f.Y(0.72), f.u * 0.2, c);
    case Icon::Camera: return Camera(p, f, c);
    case Icon::Recorder:
      Camera(p, f, c);
      // The dot has its own red whatever colour is passed in. With radius 0.17 around y = -0.62 it
      // just reaches the camera body's top edge at -0.45.
      return p.Disc(f.X(0.66), f.Y(-0.62), f.u * 0.17, RGB(230, 70, 60));
  }
}

}  // namespace skingen
