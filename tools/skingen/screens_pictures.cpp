// The clock hands of the main menu and the pictures of the settings screen.
#include "screens_pictures.h"

#include <cmath>
#include <cstdlib>

#include "gdi/dc.h"
#include "gdi/screen.h"
#include "gdi/text.h"
#include "kernel/devroot.h"
#include "paint.h"

namespace skingen {
namespace {

// Fills the corners around rounded buttons, arrows and radio marks. A picture that uses it must
// not contain the same colour in its face.
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kPanel = RGB(24, 30, 40);
constexpr COLORREF kRow = RGB(34, 42, 56);
constexpr COLORREF kLine = RGB(58, 70, 90);
constexpr COLORREF kText = RGB(220, 226, 234);
constexpr COLORREF kAccent = RGB(40, 170, 120);

// Matches anywhere in the string, so one name can satisfy several tests. The if chains below
// depend on their order for that reason.
bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Two ways onto the same pixels: Fill writes into bits directly, while the other methods draw
// through the DC. The struct borrows both and frees neither, and w must equal the row length of
// bits because Fill uses it as the stride.
struct Dc {
  HDC dc;
  uint32_t* bits;
  int w, h;
  void Fill(int x, int y, int cw, int ch, COLORREF c) {
    // Clipping to the picture lets callers pass rectangles that stick out; an empty or negative
    // size draws nothing.
    for (int j = std::max(0, y); j < std::min(h, y + ch); ++j)
      for (int i = std::max(0, x); i < std::min(w, x + cw); ++i) bits[j * w + i] = platform::gdi::PixelFromColor(c);
  }
  void Text(const std::u16string& t, RECT r, int height, COLORREF c, UINT format, int weight = 700) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = 4;
    UseSkinFace(lf);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, c);
    DrawTextW(dc, t.c_str(), int(t.size()), &r, format);
    // The font must be out of the DC before it is deleted. The shape methods below restore the old
    // brush and pen for the same reason.
    SelectObject(dc, old);
    DeleteObject(font);
  }
  void Round(int x, int y, int cw, int ch, int r, COLORREF fill, COLORREF edge) {
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, edge);
    HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
    // The last two arguments are the width and height of the corner ellipse, so r is a diameter:
    // 14 gives corners of radius 7.
    RoundRect(dc, x, y, x + cw, y + ch, r, r);
    SelectObject(dc, ob), SelectObject(dc, op);
    DeleteObject(brush), DeleteObject(pen);
  }
  void Circle(int x, int y, int d, COLORREF fill, COLORREF edge) {
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 2, edge);
    HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
    Ellipse(dc, x, y, x + d, y + d);
    SelectObject(dc, ob), SelectObject(dc, op);
    DeleteObject(brush), DeleteObject(pen);
  }
  void Poly(const POINT* p, int n, COLORREF fill) {
    HBRUSH brush = CreateSolidBrush(fill);
    // The stock null pen leaves the polygon without an outline. It is a stock object, so only the
    // brush is deleted afterwards.
    HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, p, n);
    SelectObject(dc, ob), SelectObject(dc, op);
    DeleteObject(brush);
  }
};

// A first-quadrant hand on black: from the centre towards `degrees` clockwise from twelve.
void Hand(Dc& d, double degrees, double length, double halfWidth, COLORREF c) {
  // The centre lies between pixels when the size is even: 132 gives 65.5. That keeps the hand
  // symmetrical about the middle of the bitmap.
  double cx = (d.w - 1) / 2.0, cy = (d.h - 1) / 2.0;
  double a = degrees * 3.14159265358979 / 180.0;
  // Rows grow downwards, hence the minus: 0 degrees gives (0, -1), straight up, and 90 degrees
  // gives (1, 0), to the right.
  double ux = std::sin(a), uy = -std::cos(a);
  for (int y = 0; y < d.h; ++y)
    for (int x = 0; x < d.w; ++x) {
      double px = x - cx, py = y - cy;
      // The pixel's offset is split into its distance along the hand and its distance from the
      // hand's axis. Testing both per pixel fills the shape without gaps at odd angles.
      double along = px * ux + py * uy;
      double across = std::fabs(-px * uy + py * ux);
      // The half width falls to 45 percent at the tip, from 4.5 to about 2. Behind the centre,
      // along is negative and the clamp keeps the full width.
      double width = halfWidth * (1.0 - 0.55 * std::max(0.0, along) / length);  // tapering to the tip
      // The hand also reaches one and a half half-widths behind the centre as a short tail.
      if (along >= -halfWidth * 1.5 && along <= length && across <= width)
        d.bits[y * d.w + x] = platform::gdi::PixelFromColor(c);
    }
}

// The tabs of the five pages in the order they stand, and the page each shows.
struct Tab {
  int x;
  const char16_t* caption;
  int page;
};
// Position and page number differ for the last two tabs: "Other" is page 4 and "Version" is page
// 3. Code that needs the page must read the field and not the index.
constexpr Tab kTabs[5] = {{82, u"Screen", 0}, {224, u"Brightness", 1}, {365, u"Sound", 2}, {505, u"Other", 4},
                          {647, u"Version", 3}};

// A null caption ends a page's list of rows. The same holds for the options below, except where a
// page fills its whole array.
struct Row {
  int y, h;
  const char16_t* caption;
};
struct Option {
  int x, y;
  const char16_t* caption;
};

// Paints from back to front: the graded ground, the bars and tabs, the panel, the rows, then
// option labels and value boxes. Later steps cover earlier ones, so the order matters. The page
// indexes the tables unchecked and must be 0 to 4.
void PageBackground(Dc& d, int page) {
  // Title bar, quick-button column, tabs and the page panel.
  for (int y = 0; y < 480; ++y) d.Fill(0, y, 800, 1, RGB(16 + y / 40, 20 + y / 30, 28 + y / 24));
  d.Fill(0, 0, 800, 48, RGB(26, 32, 44));
  d.Fill(0, 48, 800, 2, kAccent);
  d.Text(u"SETTINGS", RECT{90, 0, 400, 48}, 24, kText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  d.Fill(0, 50, 80, 354, RGB(20, 24, 32));
  d.Fill(80, 50, 2, 354, kLine);
  for (const Tab& t : kTabs) {
    bool on = t.page == page;
    d.Round(t.x, 62, 136, 52, 14, on ? RGB(36, 120, 92) : RGB(40, 48, 62), on ? RGB(120, 230, 180) : kLine);
    d.Text(t.caption, RECT{t.x, 62, t.x + 136, 114}, 20, on ? RGB(255, 255, 255) : RGB(170, 178, 190),
           DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  d.Fill(82, 116, 705, 286, kPanel);
  d.Fill(82, 116, 705, 2, page == 3 ? RGB(210, 160, 40) : kAccent);
  d.Fill(0, 404, 800, 76, RGB(14, 18, 24));

  static const Row kRows[5][6] = {
      {{119, 53, u"Boot screen"}, {173, 53, u"Guide lines"}, {227, 53, u"Drive recorder"},
       {281, 56, u"Touch / AV-out"}, {337, 52, u"Notice"}, {0, 0, nullptr}},
      {{120, 52, u"Brightness"}, {173, 53, u"Auto brightness"}, {227, 56, u"Day / Night from"},
       {284, 52, u"Day level"}, {337, 52, u"Night level"}, {0, 0, nullptr}},
      {{124, 60, u"Volume"}, {192, 56, u"Guidance mix"}, {258, 60, u"Sound output"}, {326, 60, u"Speed volume"},
       {0, 0, nullptr}, {0, 0, nullptr}},
      {{128, 50, u"Version"}, {197, 50, u"SD card used"}, {258, 60, u"Software"}, {326, 60, u"All settings"},
       {0, 0, nullptr}, {0, 0, nullptr}},
      {{120, 58, u"Driving warning"}, {188, 58, u"Screen saver"}, {256, 60, u"Theme"}, {0, 0, nullptr},
       {0, 0, nullptr}, {0, 0, nullptr}},
  };
  for (const Row& r : kRows[page]) {
    if (!r.caption) break;
    // The fill leaves two rows free at the top and bottom of the row's height, so stacked rows
    // stay apart: the row at 119 with height 53 is filled from 121 to 169, and its rule lies on
    // 170.
    d.Fill(88, r.y + 2, 693, r.h - 4, kRow);
    d.Fill(88, r.y + r.h - 2, 693, 1, kLine);
    d.Text(r.caption, RECT{98, r.y, 296, r.y + r.h}, 19, kText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  static const Option kOptions[5][8] = {
      {{303, 129, u"Menu"}, {422, 129, u"Navi"}, {541, 129, u"T-DMB"}, {660, 129, u"Music"}, {303, 183, u"On"},
       {422, 183, u"Off"}, {303, 237, u"On"}, {422, 237, u"Off"}},
      {{303, 183, u"On"}, {462, 183, u"Off"}, {394, 233, u"AM"}, {623, 233, u"PM"}, {0, 0, nullptr}},
      {{303, 203, u"On"}, {422, 203, u"Off"}, {303, 271, u"FM car"}, {422, 271, u"FM term"}, {541, 271, u"Dual"},
       {660, 271, u"Auto"}, {303, 339, u"On"}, {422, 339, u"Off"}},
      {{0, 0, nullptr}},
      {{303, 135, u"On"}, {462, 135, u"Off"}, {303, 203, u"On"}, {462, 203, u"Off"}, {303, 271, u"Theme 1"},
       {462, 271, u"Theme 2"}, {621, 271, u"Theme 3"}, {0, 0, nullptr}},
  };
  // Pages 0 and 2 use all eight slots, so their loop ends at the array's bound and not at a null
  // caption.
  for (const Option& o : kOptions[page]) {
    if (!o.caption) break;
    // AM and PM label the boxes to their right. They are set right-aligned in the 50 pixels before
    // x, unlike the other options, whose text follows x.
    if (page == 1 && (o.caption[0] == u'A' || o.caption[0] == u'P') && o.y == 233) {
      d.Text(o.caption, RECT{o.x - 50, o.y, o.x, o.y + 43}, 15, RGB(150, 160, 175), DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
      continue;
    }
    // The text starts 40 pixels after x, which leaves room for a radio picture of 34 pixels
    // standing at x.
    d.Text(o.caption, RECT{o.x + 40, o.y - 4, o.x + 118, o.y + 38}, 17, kText, DT_LEFT | DT_VCENTER | DT_SINGLELINE, 400);
  }
  // The value boxes and the bars' tracks.
  auto box = [&](int x, int y, int bw) { d.Round(x, y, bw, 30, 8, RGB(12, 16, 22), kLine); };
  if (page == 1) {
    box(305, 132, 50), box(401, 240, 50), box(630, 240, 50), box(305, 294, 50), box(305, 348, 50);
    // One bar track for each of the three brightness rows, one row below the top of the box beside
    // it.
    for (int y : {133, 295, 349}) d.Round(433, y, 246, 26, 8, RGB(12, 16, 22), kLine);
  } else if (page == 2) {
    box(305, 138, 50);
    d.Round(433, 139, 246, 26, 8, RGB(12, 16, 22), kLine);
  } else if (page == 3) {
    box(315, 138, 413), box(305, 207, 75);
    d.Round(388, 208, 354, 26, 8, RGB(12, 16, 22), kLine);
    d.Text(u"Software upgrade from the SD card", RECT{305, 268, 600, 311}, 16, RGB(150, 160, 175),
           DT_LEFT | DT_VCENTER | DT_SINGLELINE, 400);
    d.Text(u"Reset every setting to the factory value", RECT{305, 335, 600, 378}, 16, RGB(150, 160, 175),
           DT_LEFT | DT_VCENTER | DT_SINGLELINE, 400);
  }
}


// The key colour goes down first and survives outside the rounded corners. The face must therefore
// be drawn after it and the caption last.
void Button(Dc& d, const char16_t* caption, bool pressed) {
  d.Fill(0, 0, d.w, d.h, kKey);
  d.Round(0, 0, d.w, d.h, 14, pressed ? RGB(40, 150, 110) : RGB(52, 62, 80), pressed ? RGB(170, 255, 210) : RGB(90, 104, 128));
  d.Text(caption, RECT{0, 0, d.w, d.h}, 18, pressed ? RGB(255, 255, 255) : kText, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void Arrow(Dc& d, bool right, bool pressed) {
  d.Fill(0, 0, d.w, d.h, kKey);
  d.Round(2, 2, d.w - 4, d.h - 4, 12, pressed ? RGB(40, 150, 110) : RGB(46, 56, 72), RGB(90, 104, 128));
  int cx = d.w / 2, cy = d.h / 2;
  POINT p[3];
  // The triangle is built around the picture's centre. At 54 by 43 the right arrow has its corners
  // at (20, 10), (36, 21) and (20, 32).
  if (right) p[0] = {cx - 7, cy - 11}, p[1] = {cx + 9, cy}, p[2] = {cx - 7, cy + 11};
  else p[0] = {cx + 7, cy - 11}, p[1] = {cx - 9, cy}, p[2] = {cx + 7, cy + 11};
  d.Poly(p, 3, pressed ? RGB(255, 255, 255) : RGB(200, 230, 215));
}

// Ten bars of 20 pixels stand 24 apart after a margin of 2, so the last one ends at 238, the width
// ScreensPictureSize gives. Level 0 lights none, and a level above 10 looks like 10.
void LevelBar(Dc& d, int level) {
  d.Fill(0, 0, d.w, d.h, RGB(12, 16, 22));
  for (int k = 0; k < 10; ++k) {
    int x = 2 + k * 24 - (k == 0 ? 0 : 0);
    COLORREF c = k < level ? RGB(40 + k * 14, 200 - k * 6, 120) : RGB(44, 52, 64);
    d.Fill(x, 2, 20, d.h - 4, c);
  }
}

// The clock face: a dark disc with hour marks and a ring in the theme's colour, on the menu's own
// ground at its place (from row 49), so the face's square does not show.
void Dial(Dc& d, COLORREF accent) {
  for (int y = 0; y < d.h; ++y) d.Fill(0, y, d.w, 1, MenuGround(49 + y, accent));
  d.Circle(8, 8, d.w - 16, RGB(22, 26, 34), accent);
  d.Circle(24, 24, d.w - 48, RGB(16, 19, 25), RGB(50, 58, 72));
  // One centre value serves both axes, so the picture has to be square.
  double c = (d.w - 1) / 2.0;
  for (int i = 0; i < 60; ++i) {
    double a = i * 6.0 * 3.14159265358979 / 180.0;
    bool major = i % 5 == 0;
    // At 370 pixels the centre is 184.5: hour marks run from radius 136.5 and minute marks from
    // 146.5, both out to 154.5.
    double r0 = c - (major ? 48 : 38), r1 = c - 30;
    // Half-pixel steps keep the stamped squares touching at slanted angles.
    for (double r = r0; r <= r1; r += 0.5) {
      int x = int(c + r * std::sin(a)), y = int(c - r * std::cos(a));
      d.Fill(x - (major ? 2 : 0), y - (major ? 2 : 0), major ? 5 : 2, major ? 5 : 2, major ? RGB(230, 234, 240) : RGB(120, 128, 140));
    }
  }
  static const char16_t* kNumbers[12] = {u"12", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11"};
  for (int i = 0; i < 12; ++i) {
    double a = i * 30.0 * 3.14159265358979 / 180.0;
    // The numbers stand on a circle 78 pixels inside the edge. For "3" the angle is 90 degrees and
    // the centre is (291, 184), so its box runs from 267 to 315 across.
    int x = int(c + (c - 78) * std::sin(a)), y = int(c - (c - 78) * std::cos(a));
    d.Text(kNumbers[i], RECT{x - 24, y - 16, x + 24, y + 16}, 26, RGB(200, 206, 216), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

void Notice(Dc& d) {
  d.Fill(0, 0, d.w, d.h, RGB(245, 245, 242));
  d.Fill(0, 0, d.w, 4, kAccent);
  d.Fill(0, d.h - 4, d.w, 4, kAccent);
  d.Fill(0, 0, 4, d.h, kAccent);
  d.Fill(d.w - 4, 0, 4, d.h, kAccent);
  // A code-like square pattern, drawn from a fixed seed.
  const int cell = 9, n = 25, x0 = 30, y0 = 19;
  unsigned seed = 716;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // The generator advances for the corner squares too, so changing the finder test leaves the
      // other cells as they are. Unsigned arithmetic wraps by definition, which makes the pattern
      // the same on each run.
      seed = seed * 1103515245u + 12345u;
      bool finder = (i < 7 && j < 7) || (i >= n - 7 && j < 7) || (i < 7 && j >= n - 7);
      bool on;
      if (finder) {
        // Folds the right and lower corner squares back to 0..6, so column 20 becomes 2 and one
        // test draws all three: an outer ring and a solid three by three core.
        int fi = i < 7 ? i : i - (n - 7), fj = j < 7 ? j : j - (n - 7);
        on = fi == 0 || fi == 6 || fj == 0 || fj == 6 || (fi >= 2 && fi <= 4 && fj >= 2 && fj <= 4);
      } else {
        // A higher bit is taken because the lowest bit of such a generator merely alternates.
        on = (seed >> 16) & 1;
      }
      if (on) d.Fill(x0 + i * cell, y0 + j * cell, cell, cell, RGB(20, 20, 20));
    }
  d.Text(u"Scan the code for the user guide", RECT{290, 60, 640, 110}, 22, RGB(30, 36, 46), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  d.Text(u"and the latest software.", RECT{290, 104, 640, 144}, 20, RGB(70, 78, 90), DT_LEFT | DT_VCENTER | DT_SINGLELINE, 400);
  d.Text(u"Touch anywhere to close", RECT{290, 190, 640, 230}, 16, RGB(120, 126, 136), DT_LEFT | DT_VCENTER | DT_SINGLELINE, 400);
}

}  // namespace

std::vector<std::string> ScreensExtraPictures() {
  std::vector<std::string> out;
  for (const char* folder : {"Main\\Clock\\", "Main2\\Clock\\"}) {
    // The hour hand has 180 pictures half a degree apart, 0 to 89.5, and the minute hand 15
    // pictures six degrees apart, 0 to 84. The counts must agree with the angles in
    // PaintScreensPicture. These paths contain capitals, while the size and paint functions
    // compare lower case.
    for (int i = 0; i < 180; ++i) out.push_back(std::string(folder) + "main_clock_hour_" + std::to_string(i) + ".bmp");
    for (int i = 0; i < 15; ++i) out.push_back(std::string(folder) + "main_clock_min_" + std::to_string(i) + ".bmp");
  }
  return out;
}

// Tests run from special to general, and the first hit decides. On false, *w and *h keep their old
// values.
bool ScreensPictureSize(const std::string& folder, const std::string& name, int* w, int* h) {
  auto set = [&](int a, int b) { *w = a, *h = b; return true; };
  if (Has(name, "main_clock_hour_")) return Has(folder, "main2") ? set(139, 139) : set(132, 132);
  if (Has(name, "main_clock_min_")) return Has(folder, "main2") ? set(207, 207) : set(206, 206);
  if (name == "main_clock_circle.bmp") return set(18, 18);
  if (folder == "main" || folder == "main2" || folder == "main3") {
    if (name == "main_clock_bg.bmp") return set(370, 370);
    if (Has(name, "main_bi")) return set(215, 45);
    // The bottom row's buttons must be caught before the "_nor" and "_sel" test below, which would
    // give them 170 by 85.
    if (Has(name, "lcdoff") || Has(name, "home") || Has(name, "comp") || Has(name, "recent") || Has(name, "add_"))
      return set(160, 61);
    if (Has(name, "_nor") || Has(name, "_sel")) return set(170, 85);
    return false;
  }
  // From here on the folder is "setting", or it is "common" with a level bar.
  if (folder != "setting" && !(folder == "common" && Has(name, "level_"))) return false;
  if (Has(name, "level_")) return set(238, 18);
  if (Has(name, "radiobt")) return set(34, 34);
  if (Has(name, "setting_next") || Has(name, "setting_pre_")) return set(54, 43);
  if (Has(name, "setting_reset_")) return set(800, 76);
  if (Has(name, "upgradebar")) return set(346, 18);
  if (Has(name, "_bg.bmp") && !Has(name, "popup")) return set(800, 480);
  if (Has(name, "k716_qr")) return set(660, 263);
  if (Has(name, "setting_up_")) return set(124, 43);
  if (Has(name, "setting_screen_")) return set(154, 43);
  return false;
}

// Expects a picture that ScreensPictureSize accepted, at that size. The last branch does not check
// the name and draws a captioned button for whatever is left in the chain.
bool PaintScreensPicture(void* dcHandle, uint32_t* bits, int w, int h, const std::string& folder,
                         const std::string& name) {
  Dc d{static_cast<HDC>(dcHandle), bits, w, h};
  bool pressed = Has(name, "_sel");
  if (Has(name, "main_clock_hour_") || Has(name, "main_clock_min_")) {
    d.Fill(0, 0, w, h, RGB(0, 0, 0));
    // Reads the number after the last underscore; atoi stops at the dot, so
    // "main_clock_hour_37.bmp" gives 37 and a hand at 18.5 degrees.
    int index = std::atoi(name.c_str() + name.rfind('_') + 1);
    bool hour = Has(name, "hour");
    COLORREF c = Has(folder, "main2") ? (hour ? RGB(235, 228, 214) : RGB(200, 214, 236)) : (hour ? RGB(230, 240, 236) : RGB(170, 232, 205));
    if (hour) Hand(d, index * 0.5, w * 0.36, 4.5, c);
    else Hand(d, index * 6.0, w * 0.45, 3.2, c);
    return true;
  }
  if (folder == "main" || folder == "main2" || folder == "main3") {
    COLORREF accent = folder == "main" ? RGB(0, 150, 140) : folder == "main2" ? RGB(40, 110, 220) : RGB(200, 40, 50);
    if (name == "main_clock_bg.bmp") return Dial(d, accent), true;
    if (name == "main_clock_circle.bmp") {
      d.Fill(0, 0, w, h, RGB(255, 255, 255));
      d.Circle(2, 2, 14, RGB(210, 60, 60), RGB(250, 200, 200));
      return true;
    }
    if (Has(name, "main_bi")) {
      // The left end of the menu's title band, which runs on below it.
      for (int y = 0; y < h; ++y) d.Fill(0, y, w, 1, MenuGround(y, accent));
      d.Text(u"OMNIDECK", RECT{12, 0, w, h}, 26, RGB(235, 240, 245), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      return true;
    }
    // Nothing has been painted on this path, so the caller gets its buffer back as it was.
    return false;  // the buttons: the common button drawing at their size
  }
  if (Has(name, "level_")) return LevelBar(d, std::atoi(name.c_str() + name.find("level_") + 6)), true;
  if (Has(name, "radiobt")) {
    d.Fill(0, 0, w, h, kKey);
    d.Circle(3, 3, 28, RGB(24, 30, 40), RGB(150, 166, 190));
    // The dot shares the ring's centre: 3 + 28 / 2 and 10 + 14 / 2 are both 17.
    if (pressed) d.Circle(10, 10, 14, RGB(60, 220, 150), RGB(60, 220, 150));
    return true;
  }
  if (Has(name, "setting_next")) return Arrow(d, true, pressed), true;
  if (Has(name, "setting_pre_")) return Arrow(d, false, pressed), true;
  if (Has(name, "setting_reset_")) {
    d.Fill(0, 0, w, h, RGB(14, 18, 24));
    d.Round(300, 12, 198, 52, 16, pressed ? RGB(150, 60, 50) : RGB(96, 44, 40), RGB(200, 110, 100));
    d.Text(u"Reset this page", RECT{300, 12, 498, 64}, 19, RGB(250, 236, 232), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return true;
  }
  if (Has(name, "upgradebar")) {
    // Column by column from blue to a greener tone: at width 346, red climbs from 40 to 199 and
    // blue falls from 230 to 131.
    for (int x = 0; x < w; ++x) d.Fill(x, 0, 1, h, RGB(40 + x * 160 / w, 150, 230 - x * 100 / w));
    return true;
  }
  if (Has(name, "k716_qr")) return Notice(d), true;
  if (Has(name, "_bg.bmp")) {
    // The first matching word picks the page, and a name with none of them gets page 0, so the
    // result stays within the tables of PageBackground.
    int page = Has(name, "light") ? 1 : Has(name, "vol") ? 2 : Has(name, "upgrade") ? 3 : Has(name, "other") ? 4 : 0;
    return PageBackground(d, page), true;
  }
  const char16_t* caption = u"RUN";
  if (Has(name, "avout")) caption = u"AV-OUT";
  else if (Has(name, "line")) caption = u"ADJUST";
  else if (Has(name, "voyra")) caption = u"SETUP";
  else if (Has(name, "resetbt")) caption = u"RESET";
  else if (Has(name, "upgrade")) caption = u"UPGRADE";
  Button(d, caption, pressed);
  return true;
}

}  // namespace skingen
