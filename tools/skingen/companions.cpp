// Trackmark's and AlertPane's own tables: their paths, and the pictures whose
// sizes and faces the screens fix (guide lines black around the lines, the
// alert popup's background, its arrows and OK, Trackmark's buttons).
#include "companions.h"

#include <algorithm>
#include <cstring>

#include "framework/skin.h"
#include "kernel/devroot.h"
#include "paint.h"

// Both programs name their table's header alike, so the tables are declared here.
extern SKIN_IMAGE g_TrackmarkImages[24];
// The last of the eight entries is the blank row, which CompanionImages leaves out by count rather
// than by looking at its path.
extern SKIN_IMAGE g_AlertPaneImages[8];

namespace {
constexpr int kAlertPaneRows = 7;  // ids 0 to 6 before the blank row

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Width and height become edges here, and FillRect leaves out the right and bottom edge, so x 0
// with width 10 covers columns 0 to 9. A zero width or height paints nothing.
void Fill(HDC dc, int x, int y, int w, int h, COLORREF c) {
  RECT r{x, y, x + w, y + h};
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// UseSkinFace must run before CreateFontIndirectW, which reads lf as it stands at that moment. A
// positive height asks for the cell height, not the character height. The old font goes back into
// the DC before the new one is deleted, since GDI objects must not be deleted while selected.
void Text(HDC dc, const std::u16string& text, RECT r, int height, COLORREF colour) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = 700;
  skingen::UseSkinFace(lf);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  DeleteObject(font);
}

// The null pen keeps the triangle free of an outline in another colour. It is a stock object, so
// only the brush is deleted, once it is out of the DC.
void Polygon3(HDC dc, POINT a, POINT b, POINT c, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, GetStockObject(NULL_PEN));
  POINT p[3] = {a, b, c};
  Polygon(dc, p, 3);
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(brush);
}

// A guide line: a slanted band from the bottom outer corner towards the top
// inner one, in three distance colours, with a tick at each change; black around.
void GuideLine(HDC dc, int w, int h, bool left) {
  Fill(dc, 0, 0, w, h, RGB(0, 0, 0));
  const COLORREF colours[3] = {RGB(0, 210, 0), RGB(240, 210, 0), RGB(230, 30, 30)};  // far to near
  for (int y = 0; y < h; ++y) {
    int band = y * 3 / h;
    // Both slants keep the 10-pixel band inside the picture. For w = 260 and h = 254 the left line
    // starts at x = 247 in the top row and ends at 1 in the bottom row; the right one runs from 0
    // to 246. The division by h - 1 needs a height of at least 2.
    int x = (left ? w - 1 - (w - 14) * y / (h - 1) - 12 : (w - 14) * y / (h - 1));
    Fill(dc, std::clamp(x, 0, w - 12), y, 10, 1, colours[band]);
    // Ticks are 4 rows high and run from the band to the inner edge, right for the left line and
    // left for the right one. With h = 254 they start at rows 84, 169 and 250; h - 4 lets the last
    // one just fit. Row 84 still gives band 0 (252 / 254), so a tick has the colour of the stretch
    // above it.
    if (y == h / 3 || y == 2 * h / 3 || y == h - 4)
      Fill(dc, left ? std::clamp(x, 0, w) : 0, y, left ? w - std::clamp(x, 0, w) : std::clamp(x + 10, 0, w), 4,
           colours[band]);
  }
}

void Button(HDC dc, int w, int h, bool pressed, const std::u16string& caption) {
  // The corners outside the rounded rectangle keep this key colour.
  Fill(dc, 0, 0, w, h, SKIN_KEY_COLOUR);
  HBRUSH brush = CreateSolidBrush(pressed ? RGB(40, 130, 210) : RGB(48, 54, 66));
  HPEN pen = CreatePen(PS_SOLID, 1, pressed ? RGB(140, 190, 240) : RGB(120, 130, 150));  // no caption white on the rim
  HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
  RoundRect(dc, 0, 0, w, h, 14, 14);
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(brush);
  DeleteObject(pen);
  // Half the height, capped at 22: a 55-pixel button would get 27 and is held to 22, a 45-pixel
  // one gets 22 from the division.
  Text(dc, caption, RECT{0, 0, w, h}, std::min(22, h / 2), RGB(240, 244, 250));
}

void Arrow(HDC dc, int w, int h, bool pressed, bool next) {
  Fill(dc, 0, 0, w, h, SKIN_KEY_COLOUR);
  COLORREF c = pressed ? RGB(40, 130, 210) : RGB(70, 76, 88);
  if (next)
    Polygon3(dc, POINT{3, 3}, POINT{w - 3, h / 2}, POINT{3, h - 3}, c);
  else
    Polygon3(dc, POINT{w - 3, 3}, POINT{3, h / 2}, POINT{w - 3, h - 3}, c);
}

// The alert popup: a dark frame around a light panel whose text box the paint fills.
void AlertBackground(HDC dc) {
  // Coordinates are fixed for the 800x480 that CompanionPictureSize gives this picture. Each fill
  // covers part of the one before, so the order matters.
  Fill(dc, 0, 0, 800, 480, RGB(20, 22, 28));
  Fill(dc, 114, 61, 572, 358, RGB(226, 228, 232));
  Fill(dc, 114, 61, 572, 52, RGB(200, 40, 40));
  Text(dc, u"긴급 재난 문자", RECT{130, 61, 560, 113}, 28, RGB(255, 255, 255));
  Fill(dc, 196, 134, 412, 212, RGB(180, 184, 190));  // the text box's rim
}

}  // namespace

std::vector<std::pair<int, std::string>> CompanionImages() {
  std::vector<std::pair<int, std::string>> out;
  // Rows with an empty path are dropped wherever they stand in this table.
  for (const SKIN_IMAGE& r : g_TrackmarkImages)
    if (r.path[0]) out.push_back({r.id, platform::ToUtf8(r.path)});
  for (int i = 0; i < kAlertPaneRows; ++i) out.push_back({g_AlertPaneImages[i].id, platform::ToUtf8(g_AlertPaneImages[i].path)});
  return out;
}

bool CompanionPictureSize(const std::string& lowerName, int* w, int* h) {
  static const int kLineWidths[5] = {260, 230, 200, 170, 130};
  if (Has(lowerName, "img_parking_left_") || Has(lowerName, "img_parking_right_")) {
    // The character before the extension picks the width: a name ending in 3.bmp gives n = 2 and
    // so 200. Anything but 1 to 5 is refused before w and h are touched.
    int n = lowerName[lowerName.find(".bmp") - 1] - '1';
    if (n < 0 || n > 4) return false;
    *w = kLineWidths[n], *h = 254;
    return true;
  }
  if (lowerName == "ews_bg.bmp") return *w = 800, *h = 480, true;
  if (Has(lowerName, "parkling_save") || Has(lowerName, "parkling_exit")) return *w = 74, *h = 55, true;
  if (Has(lowerName, "parkling_right") || Has(lowerName, "turn_u")) return *w = 71, *h = 55, true;
  if (Has(lowerName, "parkling_left") || Has(lowerName, "turn_d")) return *w = 72, *h = 55, true;
  if (lowerName == "next_nor.bmp" || lowerName == "next_press.bmp" || lowerName == "back_nor.bmp" ||
      lowerName == "back_press.bmp")
    return *w = 27, *h = 49, true;
  if (lowerName == "ok_nor.bmp" || lowerName == "ok_press.bmp") return *w = 174, *h = 45, true;
  return false;
}

// The tests follow the names in CompanionPictureSize, so a picture added there needs a face here
// too. Most are substring tests on a lower-case name, and the first match wins.
bool PaintCompanionPicture(HDC dc, int w, int h, const std::string& lowerName) {
  const bool pressed = Has(lowerName, "_sel") || Has(lowerName, "_press");
  if (Has(lowerName, "img_parking_left_")) return GuideLine(dc, w, h, true), true;
  if (Has(lowerName, "img_parking_right_")) return GuideLine(dc, w, h, false), true;
  if (lowerName == "ews_bg.bmp") return AlertBackground(dc), true;
  if (Has(lowerName, "parkling_save")) return Button(dc, w, h, pressed, u"저장"), true;
  if (Has(lowerName, "parkling_exit")) return Button(dc, w, h, pressed, u"종료"), true;
  if (Has(lowerName, "parkling_right")) return Button(dc, w, h, pressed, u"▶"), true;
  if (Has(lowerName, "parkling_left")) return Button(dc, w, h, pressed, u"◀"), true;
  if (Has(lowerName, "turn_d")) return Button(dc, w, h, pressed, u"−"), true;
  if (Has(lowerName, "turn_u")) return Button(dc, w, h, pressed, u"+"), true;
  if (Has(lowerName, "next_")) return Arrow(dc, w, h, pressed, true), true;
  // Other names may contain this part too, so the width of 27 that CompanionPictureSize sets for
  // the back arrow must match as well.
  if (Has(lowerName, "back_") && w == 27) return Arrow(dc, w, h, pressed, false), true;
  if (lowerName == "ok_nor.bmp" || lowerName == "ok_press.bmp") return Button(dc, w, h, pressed, u"확인"), true;
  return false;
}
