/*
 * Maps a picture path to a fixed size and draws the picture for it. Both public functions try the
 * same lookups in the same order: the wording table, the two popup backgrounds, then the guide
 * lines named by side and shape digit. The caller asks for the size first, makes a buffer of that
 * size, and then has it painted through a DC on the same pixels. A path that none of the lookups
 * knows gives false and leaves the outputs and pixels untouched.
 */
#include "popup_pictures.h"

#include <stdexcept>
#include <vector>

#include "kernel/devroot.h"
#include "paint.h"

namespace {

// A text picture: frames side by side, each with its own wording.
struct TextPicture {
  const char* path;
  int frameW, h;
  bool whiteKey;  // drawn with white as the transparent colour
  // The number of wordings sets the picture's width: four wordings in frames of 343 give 1372
  // pixels. Adding one widens the bitmap.
  std::vector<const char*> frames;
};

const TextPicture kTexts[] = {
    {"common\\popup_text_icon_00.bmp", 458, 100, false,
     {"Navigation is not available.\nCheck the SD card and the navigation program."}},
    {"common\\popup_text_icon_03.bmp", 458, 100, true,
     {"For your safety, do not watch video while driving.\nPress OK to go on."}},
    {"common\\popup_text_icon_04.bmp", 458, 100, true,
     {"The SD card with the navigation program was removed.\nThe unit restarts."}},
    {"common\\popup_text_icon_05.bmp", 458, 100, true, {"This file cannot be played.\nOK skips it, DEL deletes it."}},
    {"common\\popup_piptext_icon_05.bmp", 340, 100, true, {"This file cannot be played.\nOK skips it, DEL deletes it."}},
    {"common\\main_popup_voyra_nosdcard.bmp", 279, 48, false, {"Insert an SD card for the drive recorder."}},
    {"common\\main_popup_voyra_novoyraexe.bmp", 350, 42, false, {"The drive recorder program is not on the card."}},
    {"common\\setting_popup_novoyra.bmp", 433, 73, false, {"The drive recorder setup program\nis not on the SD card."}},
    {"setting\\change_theme.bmp", 458, 100, false, {"Change the main menu theme?\nThe unit restarts to apply it."}},
    {"setting\\setting_popup_1b_text_icon.bmp", 343, 81, true,
     {"Please read the notice and press OK.", "Settings are reset.\nPress OK to restart.",
      "The upgrade cannot start.\nCheck the SD card.", "The SD card is locked."}},
    {"setting\\setting_popup_2b_text_icon.bmp", 343, 81, true, {"Do you want to go on?", "Reset all settings?"}},
    {"common\\upgrade_popup_text_icon.bmp", 343, 81, true, {"Upgrade the software?", "The upgrade starts."}},
};

// Compares whole paths exactly, case included. The result points into the static table, so it
// stays valid for the whole run; null means no wording picture has that path.
const TextPicture* FindText(const std::string& path) {
  for (const TextPicture& t : kTexts)
    if (path == t.path) return &t;
  return nullptr;
}

// The popup boxes: full screen, the box where the pictures and buttons sit.
bool IsPopupBackground(const std::string& path, RECT* box) {
  if (path == "common\\popup_bg.bmp") return *box = RECT{150, 160, 650, 370}, true;
  if (path == "common\\bg_pip_popup.bmp") return *box = RECT{415, 160, 795, 370}, true;
  return false;
}

// Turns the digit after the side's prefix into an index from 0 to 4, so a path going on with "3"
// after the left prefix gives 2 with *left true. Characters behind that digit are not looked at.
// *left is written only on success.
int GuideShape(const std::string& path, bool* left) {
  const std::string l = "rearguide\\img_parking_left_", r = "rearguide\\img_parking_right_";
  for (const std::string* p : {&l, &r}) {
    if (path.rfind(*p, 0) != 0) continue;
    // A path that ends right at the prefix reads the string's terminating zero here, which is
    // defined and falls outside the range below.
    int n = path[p->size()] - '1';
    if (n < 0 || n > 4) return -1;
    *left = p == &l;
    return n;
  }
  return -1;
}

constexpr int kGuideWidths[5] = {260, 230, 200, 170, 130};

void Fill(HDC dc, int x, int y, int w, int h, COLORREF c) {
  RECT r{x, y, x + w, y + h};
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void Line(HDC dc, int x0, int y0, int x1, int y1, int width, COLORREF c) {
  HPEN pen = CreatePen(PS_SOLID, width, c);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// One side's guide line on black (the transparent colour): a slanted rail
// from near the car to the far end, red, yellow and green, with distance ticks
// pointing inwards.
void PaintGuide(HDC dc, int w, int h, bool left) {
  Fill(dc, 0, 0, w, h, RGB(0, 0, 0));
  const int nearX = left ? 6 : w - 7, farX = left ? w - 30 : 29;
  // Straight-line interpolation from nearX on the bottom row to farX on row 0. For the left side
  // at 260 by 254, row 169 gives 6 + 224 * 84 / 253 = 80. The height must be above 1.
  auto xAt = [&](int y) { return nearX + (farX - nearX) * (h - 1 - y) / (h - 1); };
  const struct {
    int from, to;
    COLORREF c;
  } parts[] = {{h - 1, h * 2 / 3, RGB(230, 40, 30)}, {h * 2 / 3, h / 3, RGB(240, 210, 40)}, {h / 3, 0, RGB(40, 210, 80)}};
  for (const auto& p : parts) {
    Line(dc, xAt(p.from), p.from, xAt(p.to), p.to, 6, p.c);
    const int tick = left ? 28 : -28;
    // The tick sits three rows below the part's end, so that the five pixel pen at the far end,
    // row 0, still falls inside the picture.
    Line(dc, xAt(p.to), p.to + 3, xAt(p.to) + tick, p.to + 3, 5, p.c);
  }
}

}  // namespace

bool PopupPictureSize(const std::string& path, int* w, int* h) {
  RECT box;
  bool left;
  if (const TextPicture* t = FindText(path)) {
    *w = t->frameW * int(t->frames.size()), *h = t->h;
    return true;
  }
  if (IsPopupBackground(path, &box)) return *w = 800, *h = 480, true;
  if (int s = GuideShape(path, &left); s >= 0) return *w = kGuideWidths[s], *h = 254, true;
  return false;
}

bool PaintPopupPicture(HDC dc, uint32_t* bits, int w, int h, const std::string& path) {
  RECT box;
  bool left;
  if (const TextPicture* t = FindText(path)) {
    const COLORREF back = t->whiteKey ? RGB(255, 255, 255) : RGB(36, 42, 54);
    Fill(dc, 0, 0, w, h, back);
    // Each wording at the largest height up to 20 that fits its frame; one that cannot is a fault.
    skingen::Painter p(dc, bits, w, h);
    for (size_t k = 0; k < t->frames.size(); ++k) {
      // Two pixels stay free on both sides of a frame, so neighbouring wordings never touch: with
      // frames of 343, the second one runs from 345 to 684.
      RECT r{int(k) * t->frameW + 2, 1, int(k + 1) * t->frameW - 2, h - 1};
      if (p.Text(t->frames[k], r, t->h >= 80 ? 20 : 17, skingen::kInk, 700, DT_CENTER, 11) == 0)
        throw std::runtime_error(std::string("the wording \"") + t->frames[k] + "\" does not fit its frame");
    }
    return true;
  }
  if (IsPopupBackground(path, &box)) {
    // A rounded box with a rim over the dimmed screen; inside, the colour the buttons stand on.
    skingen::Painter p(dc, bits, w, h);
    p.Gradient(RECT{0, 0, w, h}, RGB(12, 14, 19), RGB(5, 6, 9));
    p.RoundRect(RECT{box.left - 2, box.top - 2, box.right + 2, box.bottom + 2}, 14, RGB(40, 130, 210));
    p.RoundRect(box, 12, RGB(36, 42, 54));
    return true;
  }
  if (int s = GuideShape(path, &left); s >= 0) {
    PaintGuide(dc, w, h, left);
    return true;
  }
  return false;
}
