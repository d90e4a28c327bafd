/*
 * Draws the skin's menu, player, photo, T-DMB, camera and popup pictures from one table that ties
 * a path to a size and a way of drawing. ShellPictureSize and PaintShellPicture both look at the
 * menu buttons first, then the menu backgrounds, then the table, so the two stay in step. Buttons
 * are composed of a face on the colour behind them plus a symbol and caption, while whole screens
 * and list parts have functions of their own. Several colours and coordinates are shared between a
 * screen and the pictures laid on it, and must change together. A caption that does not fit raises
 * an exception.
 */
#include "shell_pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

#include "icons.h"
#include "kernel/devroot.h"
#include "paint.h"

namespace skingen {
namespace {

enum class State { Normal, Pressed, Disabled };
// Button is opaque and paints the ground of its place around the corners. Keyed gets magenta
// outside its shape. Strip holds several values side by side, and Special hands the whole picture
// to the entry's function.
enum class Face { Button, Keyed, Strip, Special };
using Special = void (*)(Painter&, const std::string& name);

// One picture: its size is the rectangle of the element that shows it (an n-frame strip is n
// frames of the element's width); a button's caption and symbol say what it does.
struct Entry {
  // Lower case with backslashes, because Find compares the path exactly.
  const char* path;
  int w, h;
  Face face;
  Icon icon;
  // Left as an empty string where there is no caption, since Caption and Strip read the first
  // character without a null test.
  const char* caption;  // UTF-8; a strip's frames are separated by '|'
  // Called without a test when the face is Special, so such an entry must set it; the other faces
  // ignore it.
  Special special;
};

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The disabled test comes first. "fmt_d.bmp" is compared as a whole name, so "fmt_d_sel.bmp" falls
// through to Pressed, and a "nor2" picture counts as pressed although its name also says normal.
State StateOf(const std::string& name) {
  if (Has(name, "_dis") || name == "fmt_d.bmp") return State::Disabled;
  if (Has(name, "_sel") || Has(name, "_press") || Has(name, "nor2")) return State::Pressed;
  return State::Normal;
}

// The backslash belongs to the prefixes: without it "main" would also match the main2 and main3
// folders.
COLORREF ThemeAccent(const std::string& path) {
  if (path.rfind("main2\\", 0) == 0) return RGB(40, 110, 220);
  if (path.rfind("main3\\", 0) == 0) return RGB(200, 40, 50);
  if (path.rfind("main\\", 0) == 0) return RGB(0, 150, 140);
  return RGB(36, 160, 112);  // the players', the photo viewer's and the settings' green
}

// A caption that does not fit its picture stops the generator: a cut caption is a fault.
void Caption(Painter& p, const char* text, RECT box, int height, COLORREF ink, int minHeight = 10) {
  // An empty caption returns before the fitting test, so a picture with a symbol alone cannot
  // raise the exception.
  if (!*text) return;
  if (p.Text(text, box, height, ink, 700, DT_CENTER, minHeight) == 0)
    throw std::runtime_error(std::string("the caption \"") + text + "\" does not fit " + std::to_string(p.W()) + "x" +
                             std::to_string(p.H()));
}

// These colours are used both by the screens and by GroundOf for the buttons that stand on them.
// kPopupBox also equals the box colour written out in popup_pictures.cpp. Changing one side alone
// would make the corners of the buttons visible.
constexpr COLORREF kPopupBox = RGB(36, 42, 54), kPad = RGB(20, 25, 33), kRowPanel = RGB(30, 37, 48);
constexpr COLORREF kBarTop = RGB(40, 48, 62), kBarBottom = RGB(18, 22, 30), kColumn = RGB(16, 20, 27);
constexpr COLORREF kBackTop = RGB(22, 27, 36), kBackBottom = RGB(8, 10, 14);

// What an opaque button stands on, row by row, so that its rounded corners show that and not a
// box: the place its screens give it.
using Ground = std::function<COLORREF(int row)>;

Ground Flat(COLORREF c) {
  return [c](int) { return c; };
}
// Gives the slice of a taller gradient that lies behind a picture whose top is at y0. For the 52
// row bar with y0 0, row 25 mixes 25 * 256 / 51 = 125 parts of 256. The clamp holds rows beyond
// the gradient at its end colour; the height must be above 1.
Ground Graded(COLORREF top, COLORREF bottom, int height, int y0) {
  return [=](int row) { return Mix(top, bottom, std::clamp((y0 + row) * 256 / (height - 1), 0, 256)); };
}

// The main menu's buttons, the places they stand at, and how far the clock face (215..585) lies
// over their inner edge: their face keeps clear of it (negative: over the left edge).
struct MenuButton {
  // Without the state suffix and extension, which FindMenu adds. The folder is checked apart, so
  // one record serves all three themes.
  const char* name;
  Icon icon;
  const char* caption;
  // Used twice: it selects the slice of the menu's ground behind the button, and 419 or more marks
  // the smaller bottom row.
  int y;
  // With 8 the face ends eight pixels before the picture's right edge; with -8 it starts eight
  // pixels in from the left. The bitmap keeps its full size either way.
  int underFace = 0;
};
const MenuButton kMenu[] = {
    {"main_navi", Icon::Navigation, "Navigation", 60, 8}, {"main_dmb", Icon::Tv, "T-DMB", 60, -8},
    {"main_movie", Icon::Movie, "Movie", 146},            {"main_music", Icon::Music, "Music", 318, -8},
    {"main_picture", Icon::Photo, "Photo", 232},          {"main_avin", Icon::Camera, "AV in", 232},
    {"main_setting", Icon::Settings, "Settings", 318, 8}, {"main_voyra", Icon::Recorder, "Recorder", 146},
    {"main_lcdoff", Icon::Power, "Screen off", 419},      {"main_home", Icon::Home, "Home", 419},
    {"main_comp", Icon::Navigation, "Work", 419},         {"main_recent", Icon::Navigation, "Recent", 419},
    {"main_add", Icon::Navigation, "Saved", 419},
};

// Chooses the ground by where a button stands, not by what it shows. A menu record takes
// precedence over the path prefixes, and a button that matches no prefix gets kWell, the colour of
// the bottom strip.
Ground GroundOf(const std::string& path, const MenuButton* menu) {
  auto starts = [&](const char* prefix) { return path.rfind(prefix, 0) == 0; };
  if (menu) {
    const COLORREF accent = ThemeAccent(path);
    const int y0 = menu->y;
    // Captures copies, because the function object outlives this call and its locals.
    return [=](int row) { return MenuGround(y0 + row, accent); };
  }
  if (starts("common\\popup_") || starts("setting\\setting_avin_bt_")) return Flat(kPopupBox);
  if (starts("setting\\setting_bt_") || starts("common\\vol_")) return Flat(kPad);
  if (starts("photo\\left_") || starts("photo\\right_")) return Flat(kRowPanel);
  // These stand in the title bar from row 0, so they repeat its gradient from the start.
  if (starts("common\\close_") || starts("dmb\\nip_back") || starts("dmb\\nip_close")) return Graded(kBarTop, kBarBottom, 52, 0);
  // The last number is the button's top row on the screen. Moving the button there without
  // changing it here would show a step in the gradient around its corners.
  if (starts("common\\folder_")) return Graded(kBackTop, kBackBottom, 480, 68);
  if (starts("photo\\photo_pre_") || starts("photo\\photo_next_")) return Graded(kBackTop, kBackBottom, 480, 170);
  return Flat(kWell);
}

// A rounded face with a rim and a soft top light; on its ground, or keyed outside it.
void ButtonFace(Painter& p, bool keyed, State s, COLORREF accent, const Ground& ground, RECT area = {}) {
  // A right edge of zero, as in the default argument, stands for the whole picture. From the area
  // only left and right are used; the face takes the full height.
  if (area.right == 0) area = RECT{0, 0, p.W(), p.H()};
  const int x0 = int(area.left), w = int(area.right - area.left), h = p.H();
  // A quarter of the shorter side, at most 12: a button of 133 by 46 gets 11.5 and one of 198 by
  // 76 gets 12.
  const double radius = std::min(12.0, std::min(w, h) / 4.0);
  COLORREF top = RGB(64, 72, 88), bottom = RGB(32, 37, 48), rim = RGB(92, 104, 126);
  // Only the pressed face takes the theme's accent: lightened at the top, darkened at the bottom,
  // with the lightest mix for the rim.
  if (s == State::Pressed) top = Mix(accent, RGB(255, 255, 255), 60), bottom = Mix(accent, RGB(0, 0, 0), 90), rim = Mix(accent, RGB(255, 255, 255), 110);
  if (s == State::Disabled) top = RGB(48, 52, 60), bottom = RGB(36, 39, 46), rim = RGB(62, 66, 74);
  const RECT all{x0, 0, x0 + w, h}, inner{x0 + 1, 1, x0 + w - 1, h - 1};
  for (int y = 0; y < h; ++y) p.Fill(0, y, p.W(), 1, keyed ? kWell : ground(y));
  p.RoundRect(all, radius, rim);
  // One pixel smaller on each side, which leaves the rim drawn before it showing all round.
  p.RoundGradient(inner, radius - 1, top, bottom);
  // The light line stops a radius short of both sides, so it stays clear of the curved corners.
  p.Fill(x0 + int(radius), 2, w - 2 * int(radius), 1, Mix(top, RGB(255, 255, 255), 50));
  // Must come last and use the same outline as the rim: pixels for which the test is false become
  // magenta, and a later fill could cover them again.
  if (keyed) p.KeyOutside([&](double x, double y) { return InRound(x, y, all, radius); }, kKeyMagenta);
}

// The symbol and caption of a button, side by side on a wide face, one above the other otherwise.
void ButtonContent(Painter& p, Icon icon, const char* caption, State s, int x0 = 0, int w = 0) {
  if (w == 0) w = p.W() - x0;
  const int h = p.H();
  const COLORREF ink = s == State::Disabled ? kInkDim : kInk;
  const bool text = caption && *caption;
  if (icon != Icon::None && !text) {
    // A lone symbol takes a larger share of a small button: 47 by 48 gives 24 pixels, while 88 by
    // 77 gives 33.
    const int size = int(std::min(w, h) * (std::min(w, h) < 60 ? 0.52 : 0.44));
    DrawIcon(p, icon, RECT{x0 + (w - size) / 2, (h - size) / 2, x0 + (w + size) / 2, (h + size) / 2}, ink);
    return;
  }
  // A caption alone starts at two fifths of the height, so a button 46 high begins at 18, and
  // large ones are held to 24.
  if (icon == Icon::None) return Caption(p, caption, RECT{x0 + 2, 2, x0 + w - 2, h - 2}, std::min(24, h * 2 / 5), ink);
  // A menu button of 170 by 85 just meets this test and stays in the wide layout even when its
  // face is 162 wide.
  if (p.W() >= 2 * h) {  // the picture's shape decides, however much of it the face takes
    // The text's share is its measured width plus 8 of slack, cut to what the symbol and margins
    // leave. At 198 by 76 the symbol is 30 and the text gets at most 144; a longer one is left to
    // Caption to shrink.
    const int size = h * 2 / 5, textW = std::min(w - size - 24, int(p.Measure(platform::FromUtf8(caption), std::min(22, h / 3)).cx) + 8);
    // Centres symbol, gap of 10 and text as one group.
    const int left = x0 + (w - size - 10 - textW) / 2;
    DrawIcon(p, icon, RECT{left, (h - size) / 2, left + size, (h + size) / 2}, ink);
    return Caption(p, caption, RECT{left + size + 10, 2, left + size + 10 + textW, h - 2}, std::min(22, h / 3), ink);
  }
  // For 98 by 76 the symbol is 30 pixels, from row 9 to 39, and the caption box follows from 39 to
  // 73. Captions here start at 16 and may shrink to 9, one below the default, as the faces are
  // narrow.
  const int size = std::min(w * 2 / 5, h * 2 / 5);
  DrawIcon(p, icon, RECT{x0 + (w - size) / 2, h / 10 + 2, x0 + (w + size) / 2, h / 10 + 2 + size}, ink);
  Caption(p, caption, RECT{x0 + 2, h / 10 + size + 2, x0 + w - 2, h - 3}, std::min(16, h / 4), ink, 9);
}

// Value frames side by side: each its own value in a dark box.
void Strip(Painter& p, const char* captions) {
  std::vector<std::string> values;
  // The loop's increment steps over the bar that at was left on. The end of the text is tested
  // after storing a value, so even an empty string yields one entry and the division below never
  // meets zero.
  for (const char* at = captions;; ++at) {
    const char* end = at;
    while (*end && *end != '|') ++end;
    values.emplace_back(at, end);
    if (!*end) break;
    at = end;
  }
  // Whole pixels only: if the width did not divide evenly, the rest would stay as background at
  // the right.
  const int fw = p.W() / int(values.size());
  p.Fill(0, 0, p.W(), p.H(), RGB(12, 15, 21));  // the value box of the option row behind it
  for (size_t k = 0; k < values.size(); ++k) {
    const int x = int(k) * fw;
    // Starts four below the picture's height, 16 for the strips of 20, and may shrink to 9 before
    // the exception.
    Caption(p, values[k].c_str(), RECT{x, 0, x + fw, p.H()}, p.H() - 4, kInk, 9);
  }
}

// ---- the screen backgrounds: a title bar with the status row, the quick-button column, the
// button strip at the bottom and the frames of the areas the screen fills itself.

void Backdrop(Painter& p) {
  // GroundOf assumes this same run over 480 rows for the folder button and the large photo arrows,
  // so the colours and the height must stay equal there.
  p.Gradient(RECT{0, 0, p.W(), p.H()}, kBackTop, kBackBottom);
}

// Rows 0 to 51 are the bar and 52 to 53 the green line, so content begins at row 54. An absent
// symbol or an empty title is skipped. The title goes through Text and not Caption, so a poor fit
// would not raise an exception.
void TitleBar(Painter& p, Icon icon, const char* title) {
  p.Gradient(RECT{0, 0, p.W(), 52}, kBarTop, kBarBottom);
  p.Fill(0, 52, p.W(), 2, kGreen);
  if (icon != Icon::None) DrawIcon(p, icon, RECT{26, 12, 58, 42}, kInk);
  if (*title) p.Text(title, RECT{88, 0, 400, 52}, 24, kInk, 700, DT_LEFT);
}

void QuickColumn(Painter& p) {
  // Fills exactly the space between the title's line and the bottom strip: 54 + 350 = 404.
  p.Fill(0, 54, 84, 350, kColumn);
  p.Fill(84, 54, 1, 350, kLine);
}

// 404 + 76 = 480, the screen's last row. Its colour is the default of GroundOf, which is why the
// buttons of this row need no prefix there.
void BottomStrip(Painter& p) { p.Fill(0, 404, p.W(), 76, kWell); }

// A sunken frame around an area the screen draws into.
void Well(Painter& p, RECT r) {
  p.RoundRect(RECT{r.left - 4, r.top - 4, r.right + 4, r.bottom + 4}, 6, kLine);
  p.RoundRect(RECT{r.left - 3, r.top - 3, r.right + 3, r.bottom + 3}, 5, RGB(10, 12, 16));
  p.Fill(r, RGB(0, 0, 0));
}

void VolumeColumn(Painter& p) {
  // kPad is also the ground of the volume buttons, which stand on this column.
  p.RoundRect(RECT{728, 70, 784, 380}, 10, kPad);
  p.RoundRect(RECT{733, 215, 779, 251}, 6, RGB(10, 13, 18));
}

// The unnamed string is there because Special functions share one signature. The backdrop has to
// be first, as it covers the whole picture.
void MusicScreen(Painter& p, const std::string&) {
  Backdrop(p);
  TitleBar(p, Icon::Music, "Music");
  QuickColumn(p);
  p.RoundRect(RECT{90, 64, 306, 392}, 10, kPad);  // the track's panel: title, cover, time
  // 195 by 194 pixels, the size of the picture shown when there is no cover.
  Well(p, RECT{98, 129, 293, 323});
  // As wide as the 195 pixel time bar, and two rows higher than its 8.
  p.RoundRect(RECT{94, 341, 289, 351}, 4, RGB(10, 13, 18));
  // 394 by 262, the size the table gives to the music list's background.
  Well(p, RECT{324, 113, 718, 375});
  VolumeColumn(p);
  BottomStrip(p);
}

void MovieScreen(Painter& p, const std::string&) {
  Backdrop(p);
  TitleBar(p, Icon::Movie, "Movie");
  QuickColumn(p);
  Well(p, RECT{94, 73, 464, 333});
  p.RoundRect(RECT{94, 346, 463, 356}, 4, RGB(10, 13, 18));
  // 217 by 262, matching the movie list's background in the table.
  Well(p, RECT{501, 113, 718, 375});
  VolumeColumn(p);
  BottomStrip(p);
}

// The half layouts: only the left 400 pixels show, beside the navigation program.
void HalfScreen(Painter& p, const char* title, RECT picture) {
  Backdrop(p);
  p.Gradient(RECT{0, 0, 400, 52}, kBarTop, kBarBottom);
  p.Text(title, RECT{104, 0, 299, 52}, 20, kInk);
  p.Fill(0, 52, 400, 2, kGreen);
  p.Fill(0, 54, 400, 50, RGB(28, 34, 44));  // the name bar, between the previous and next buttons
  // After the name bar, because the frame can overlap it: with a top of 107 the frame starts at
  // row 103, the bar's last row.
  Well(p, picture);
  BottomStrip(p);
  p.Fill(0, 404, 400, 1, kLine);
  p.RoundRect(RECT{176, 418, 238, 470}, 8, RGB(24, 30, 40));  // under the volume number, between its buttons
  // Kept as the final step, since Backdrop and BottomStrip have both run over into this half.
  p.Fill(400, 0, 400, 480, RGB(8, 10, 14));
}

// The picture area is 195 by 194 again, so the same cover fits both music layouts.
void MusicHalf(Painter& p, const std::string&) { HalfScreen(p, "Music", RECT{102, 148, 297, 342}); }
void MovieHalf(Painter& p, const std::string&) { HalfScreen(p, "Movie", RECT{8, 107, 396, 383}); }

void PhotoFolders(Painter& p, const std::string&) {
  Backdrop(p);
  TitleBar(p, Icon::Photo, "Photo");
  p.Text("Folders", RECT{192, 76, 607, 122}, 22, kInk, 700, DT_LEFT);
  // 415 by 255, the size of the photo list's background.
  Well(p, RECT{192, 129, 607, 384});
  BottomStrip(p);
}

void PhotoThumbnails(Painter& p, const std::string&) {
  Backdrop(p);
  TitleBar(p, Icon::Photo, "Photo");
  QuickColumn(p);
  // Panel of 566 by 320, a little larger than the 557 by 308 thumbnail page that the table lists.
  p.RoundRect(RECT{150, 72, 716, 392}, 10, RGB(18, 22, 30));
  p.RoundRect(RECT{716, 276, 764, 303}, 6, RGB(10, 13, 18));  // under the page number
  BottomStrip(p);
}

// The option screens: three rows of a name, the value between its two arrows.
void Options(Painter& p, Icon icon, const char* title, const char* const rows[3]) {
  Backdrop(p);
  TitleBar(p, icon, title);
  p.RoundRect(RECT{90, 150, 720, 362}, 12, RGB(20, 25, 33));
  const int ys[3] = {192, 246, 299};
  for (int k = 0; k < 3; ++k) {
    const int y = ys[k];
    // kRowPanel is what GroundOf gives the photo screen's left and right buttons, so the row
    // colour and that rule belong together.
    p.RoundRect(RECT{100, y - 4, 710, y + 47}, 8, kRowPanel);
    p.Text(rows[k], RECT{112, y - 4, 320, y + 47}, 20, kInk, 700, DT_LEFT);
    // The same colour as the background of Strip, so that a value frame laid on this box shows no
    // edge.
    p.RoundRect(RECT{380, y + 2, 645, y + 41}, 6, RGB(12, 15, 21));
  }
  BottomStrip(p);
}

void PhotoOptions(Painter& p, const std::string&) {
  static const char* const rows[3] = {"Slide interval", "Rotation", "File name"};
  Options(p, Icon::Photo, "Photo options", rows);
}

void MovieOptions(Painter& p, const std::string&) {
  static const char* const rows[3] = {"Repeat", "Subtitles", "Resume"};
  Options(p, Icon::Movie, "Movie options", rows);
}

// The delete confirmation over the dimmed screen; the YES and NO buttons stand at y 297.
void DeleteQuestion(Painter& p, const std::string&) {
  p.Gradient(RECT{0, 0, 800, 480}, RGB(12, 14, 19), RGB(5, 6, 9));
  const RECT box{200, 140, 600, 372};
  // Two pixels larger than the box with a radius two larger, which leaves an even blue rim once
  // the box is drawn over it.
  p.RoundRect(RECT{box.left - 2, box.top - 2, box.right + 2, box.bottom + 2}, 14, RGB(40, 130, 210));
  p.RoundRect(box, 12, kPopupBox);
  p.Fill(box.left + 12, box.top + 44, box.right - box.left - 24, 1, kLine);
  DrawIcon(p, Icon::Trash, RECT{box.left + 18, box.top + 10, box.left + 44, box.top + 36}, kInk);
  p.Text("Delete", RECT{box.left + 52, box.top, box.right - 12, box.top + 46}, 22, kInk, 700, DT_LEFT);
  // The text area ends at row 290, seven rows above the buttons. Longer wording has to shrink to
  // stay within it.
  p.Text("Delete this file from the card?\nIt cannot be brought back.", RECT{box.left + 10, box.top + 54, box.right - 10, 290}, 20,
         kInk, 400);
}

void ScreenSaverBackground(Painter& p, const std::string&) { p.Gradient(RECT{0, 0, 800, 480}, RGB(10, 12, 17), RGB(2, 3, 5)); }

// The common bar and strip without symbol, title or quick column, for a screen that adds its own
// content.
void PlainScreen(Painter& p, const std::string&) {
  Backdrop(p);
  p.Gradient(RECT{0, 0, 800, 52}, kBarTop, kBarBottom);
  p.Fill(0, 52, 800, 2, kGreen);
  BottomStrip(p);
}

// The TV output popup (576x305 over the settings): the picture's position pad, brightness and
// contrast with their values, then OK and reset.
void AvOutPopup(Painter& p, const std::string&) {
  p.Fill(0, 0, p.W(), p.H(), RGB(40, 130, 210));
  // Inset by two pixels, leaving the fill before it as a square blue border.
  p.Fill(RECT{2, 2, p.W() - 2, p.H() - 2}, kPopupBox);
  p.Gradient(RECT{2, 2, p.W() - 2, 38}, kBarTop, kBarBottom);
  DrawIcon(p, Icon::Tv, RECT{14, 8, 38, 32}, kInk);
  p.Text("TV output (AV-out)", RECT{46, 2, 400, 38}, 20, kInk, 700, DT_LEFT);
  p.Fill(2, 38, p.W() - 4, 1, kGreen);
  p.Text("Picture position", RECT{40, 44, 252, 80}, 17, kInk);
  p.Text("Brightness", RECT{298, 44, 410, 80}, 17, kInk);
  p.Text("Contrast", RECT{439, 44, 551, 80}, 17, kInk);
  // kPad again matches the ground that GroundOf gives the arrow buttons of this popup.
  p.RoundRect(RECT{40, 80, 252, 224}, 10, kPad);  // the pad around the four arrows
  p.Disc(146, 150, 16, RGB(12, 15, 21));
  // Brightness and contrast have the same layout 141 pixels apart, so one loop draws both.
  for (int x : {298, 439}) {
    p.RoundRect(RECT{x, 80, x + 112, 224}, 10, kPad);
    // 62 pixels wide, like the arrow buttons in the table, so a value and its buttons can line up.
    p.RoundRect(RECT{x + 25, 85, x + 87, 117}, 6, RGB(10, 13, 18));  // under the value label
  }
  p.Fill(16, 232, p.W() - 32, 1, kLine);
}

// Loading and waiting panels, shown in the middle of a screen while it works.
void WaitPanel(Painter& p, const char* title, const char* line) {
  p.Fill(0, 0, p.W(), p.H(), kWell);
  p.RoundRect(RECT{0, 0, p.W(), p.H()}, 14, RGB(40, 130, 210));
  p.RoundGradient(RECT{2, 2, p.W() - 2, p.H() - 2}, 12, RGB(44, 51, 64), RGB(28, 33, 42));
  const int cy = p.H() / 2 - 14;
  // A ring of dots, brighter towards the head, as a still of a turning wheel.
  for (int k = 0; k < 8; ++k) {
    // Eighths of a turn clockwise from the top, because the sine moves across and the cosine
    // upwards.
    const double a = k * 3.14159265358979 / 4;
    // The share of green climbs from 40 to 229 of 256 over the eight dots. The ring's middle is cy
    // + 14, which is half the panel's height.
    p.Disc(40 + 18 * std::sin(a), cy + 14 - 18 * std::cos(a), 4.0, Mix(RGB(60, 70, 86), kGreen, 40 + k * 27));
  }
  p.Text(title, RECT{72, 8, p.W() - 10, p.H() / 2 + 8}, 24, kInk, 700, DT_LEFT);
  // The box leaves room for two lines, which the saving panel uses.
  p.Text(line, RECT{72, p.H() / 2 + 4, p.W() - 10, p.H() - 12}, 17, kInk, 400, DT_LEFT);
}

void Loading(Painter& p, const std::string&) { WaitPanel(p, "Loading", "Reading the card..."); }
void Scanning(Painter& p, const std::string&) { WaitPanel(p, "Scanning", "Looking for channels..."); }
void SavingGuides(Painter& p, const std::string&) { WaitPanel(p, "Saving", "The guide lines are being saved.\nPlease wait."); }

void PlainPopup(Painter& p, const std::string&) {
  p.Fill(0, 0, p.W(), p.H(), kWell);
  p.RoundRect(RECT{0, 0, p.W(), p.H()}, 14, RGB(40, 130, 210));
  p.RoundGradient(RECT{2, 2, p.W() - 2, p.H() - 2}, 12, RGB(44, 51, 64), RGB(28, 33, 42));
}

// The title of the guide-line adjustment, over the camera picture: black is its key.
void GuideTitle(Painter& p, const std::string&) {
  // The black must stay untouched around the letters, since it is what lets the camera picture
  // through.
  p.Fill(0, 0, p.W(), p.H(), RGB(0, 0, 0));
  p.Text("Adjust the guide lines, then save", RECT{0, 0, p.W(), p.H()}, 24, kInk);
}

// The screen saver's picture for an empty folder: a picture frame, on black (its key).
void NoPictures(Painter& p, const std::string&) {
  p.Fill(0, 0, p.W(), p.H(), RGB(0, 0, 0));
  DrawIcon(p, Icon::Picture, RECT{31, 16, 151, 136}, RGB(112, 120, 134));
  // The red stroke is drawn after the symbol so that it crosses it from lower left to upper right.
  p.Line(40, 128, 142, 26, 7, RGB(200, 70, 60));
}

// The main menu's background, in the theme's colour: a title band and the strip of the bottom row.
void MenuBackground(Painter& p, const std::string& path) {
  const COLORREF accent = ThemeAccent(path);
  // MenuGround is also what GroundOf uses behind the menu's buttons and what the clock face is
  // drawn on. All of them take the row on the screen, so pictures laid over this background join
  // without a seam.
  for (int y = 0; y < 480; ++y) p.Fill(0, y, 800, 1, MenuGround(y, accent));
}

// The T-DMB screen: the picture area the broadcast or its status texts fill, the channel list and
// the volume column; the title says T-DMB whichever list, TV or radio, is shown.
void DmbScreen(Painter& p, const std::string&) {
  Backdrop(p);
  TitleBar(p, Icon::Tv, "T-DMB");
  QuickColumn(p);
  Well(p, RECT{94, 79, 461, 369});
  // Goes through Caption, so a heading that did not fit its 217 pixels would stop the generator.
  Caption(p, "채널", RECT{501, 78, 718, 108}, 18, RGB(170, 180, 190));
  // The list area has the same place and size as on the movie screen, beside the same volume
  // column.
  Well(p, RECT{501, 113, 718, 375});
  VolumeColumn(p);
  BottomStrip(p);
}

// The half layout: the bar of the back and close buttons around the TV/radio mark, the channel
// name between its arrows, the picture, and the volume number between its buttons.
void DmbHalf(Painter& p, const std::string&) {
  Backdrop(p);
  p.Gradient(RECT{0, 0, 400, 52}, kBarTop, kBarBottom);
  p.Fill(0, 52, 400, 2, kGreen);
  p.Fill(0, 54, 400, 50, RGB(28, 34, 44));
  // The frame reaches four pixels further on each side, so it fills the half layout from 0 to 400.
  Well(p, RECT{4, 107, 396, 395});
  BottomStrip(p);
  p.Fill(0, 404, 400, 1, kLine);
  p.RoundRect(RECT{196, 420, 240, 468}, 8, RGB(24, 30, 40));
  // Covers the right half after BottomStrip and Backdrop have painted it.
  p.Fill(400, 0, 400, 480, RGB(8, 10, 14));
}

// The TV/radio mark of the half layout, on the bar: one frame for each list kind, that kind lit.
void DmbKindMark(Painter& p, const std::string&) {
  const int fw = p.W() / 2;
  // The same steps as the 52 row title bar, whose last row is 51. The mark is 50 rows high and
  // matches when it stands at the bar's top.
  for (int y = 0; y < p.H(); ++y) p.Fill(0, y, p.W(), 1, Mix(kBarTop, kBarBottom, y * 256 / 51));
  for (int f = 0; f < 2; ++f) {
    // Frame 0 lights TV and frame 1 lights DAB; the other word stays dim but visible, so both
    // frames have the same layout.
    const COLORREF tv = f == 0 ? kGreen : kInkDim, radio = f == 1 ? kGreen : kInkDim;
    // At a frame width of 99 the two words share it as 6 to 46 and 46 to 94.
    Caption(p, "TV", RECT{f * fw + 6, 0, f * fw + 46, p.H()}, 18, tv);
    Caption(p, "DAB", RECT{f * fw + 46, 0, f * fw + fw - 5, p.H()}, 18, radio);
  }
}

// ---- list parts

void ListRows(Painter& p, int top, int rowH, int left) {
  p.Gradient(RECT{0, 0, p.W(), p.H()}, RGB(26, 32, 42), RGB(18, 22, 30));
  // With top 7, row height 46 and a picture 262 high, lines fall on 53, 99, 145, 191 and 237. The
  // last 34 pixels at the right stay free of them, and a line within four rows of the bottom is
  // left out.
  for (int y = top + rowH; y < p.H() - 4; y += rowH) p.Fill(left, y, p.W() - left - 34, 1, RGB(40, 48, 62));
}

void MusicList(Painter& p, const std::string&) { ListRows(p, 7, 46, 8); }
void MovieList(Painter& p, const std::string&) { ListRows(p, 7, 46, 4); }
// The row height must agree with the code that fills the list. Here it is 50, against 46 for music
// and movies.
void PhotoList(Painter& p, const std::string&) { ListRows(p, 7, 50, 14); }

// The thumbnail page: four cells a row, two rows, each a frame over its name.
void ThumbnailPage(Painter& p, const std::string&) {
  p.Fill(0, 0, p.W(), p.H(), RGB(18, 22, 30));
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 4; ++col) {
      // Cells repeat every 142 pixels across and 154 down. The last column ends at 555 of 557, and
      // below each frame of 109 there are 45 rows for the name.
      const int x = col * 142, y = 1 + row * 154;
      p.RoundRect(RECT{x, y, x + 129, y + 109}, 4, RGB(44, 52, 66));
      p.Fill(x + 2, y + 2, 125, 105, RGB(10, 12, 16));
    }
}

// Serves two pictures: the plain cell and, when the name contains "folder", the one with the
// folder symbol.
void ThumbnailCell(Painter& p, const std::string& name) {
  p.Fill(0, 0, p.W(), p.H(), RGB(10, 12, 16));
  p.RoundFrame(RECT{0, 0, p.W(), p.H()}, 4, 2, RGB(44, 52, 66));
  if (Has(name, "folder")) DrawIcon(p, Icon::Folder, RECT{35, 25, 96, 86}, RGB(236, 178, 60));
}

// The selected thumbnail's frame: the cell inside is the key.
void ThumbnailMark(Painter& p, const std::string&) {
  p.Fill(0, 0, p.W(), p.H(), kWell);
  const RECT all{0, 0, p.W(), p.H()}, in{3, 3, p.W() - 3, p.H() - 3};
  p.RoundFrame(all, 8, 3, kGreen);
  // Keeps a pixel only between the two outlines. The corner area outside and the whole inside turn
  // magenta, so the thumbnail underneath stays visible.
  p.KeyOutside([&](double x, double y) { return InRound(x, y, all, 8) && !InRound(x, y, in, 5); }, kKeyMagenta);
}

// Sized by the table, so the wide and the narrow list share it. The left edge gets a solid green
// bar of three pixels.
void RowMark(Painter& p, const std::string&) {
  p.HGradient(RECT{0, 0, p.W(), p.H()}, RGB(30, 88, 66), RGB(22, 30, 40));
  p.Fill(0, 0, 3, p.H(), kGreen);
}

void ScrollTrack(Painter& p, const std::string&) {
  p.Fill(0, 0, p.W(), p.H(), RGB(18, 22, 30));
  // A groove of eight pixels in the middle of the width, so it suits both the 27 and the 45 pixel
  // track.
  p.RoundRect(RECT{p.W() / 2 - 4, 6, p.W() / 2 + 4, p.H() - 6}, 4, RGB(40, 48, 62));
}

void ScrollThumb(Painter& p, const std::string&) {
  p.Fill(0, 0, p.W(), p.H(), kWell);
  const RECT pill{4, 1, p.W() - 4, p.H() - 1};
  // The radius is half the pill's width, 9.5 at 27 pixels, which makes both ends full half
  // circles.
  p.RoundGradient(pill, (p.W() - 8) / 2.0, RGB(110, 230, 170), RGB(36, 160, 112));
  // Repeats the pill and radius from above; if they differed, a fringe of kWell would remain or
  // the edge would be cut.
  p.KeyOutside([&](double x, double y) { return InRound(x, y, pill, (p.W() - 8) / 2.0); }, kKeyMagenta);
}

// Uses the same outline as TimeFill, rows 1 to 6 of 8 with radius 3, so the played part covers the
// track exactly when the two are laid over each other.
void TimeTrack(Painter& p, const std::string&) {
  p.Fill(0, 0, p.W(), p.H(), RGB(12, 15, 21));
  p.RoundRect(RECT{0, 1, p.W(), p.H() - 1}, 3, RGB(52, 60, 74));
}

void TimeFill(Painter& p, const std::string&) {
  p.Fill(0, 0, p.W(), p.H(), RGB(12, 15, 21));
  RECT r{0, 1, p.W(), p.H() - 1};
  p.RoundGradient(r, 3, RGB(120, 240, 180), RGB(30, 150, 100));
}

void Knob(Painter& p, const std::string&) {
  p.Fill(0, 0, p.W(), p.H(), kWell);
  // For 18 pixels this gives a centre of 9 and a radius of 8.5, which leaves half a pixel free all
  // round.
  const double c = (p.W() - 1) / 2.0 + 0.5, r = p.W() / 2.0 - 0.5;
  p.Disc(c, c, r, RGB(235, 240, 245));
  // Three pixels smaller than the light disc, which remains as a ring.
  p.Disc(c, c, r - 3, RGB(36, 160, 112));
  // A pixel is kept while its squared distance is within the squared radius, the same circle as
  // the outer disc.
  p.KeyOutside([&](double x, double y) { return (x - c) * (x - c) + (y - c) * (y - c) <= r * r; }, kKeyMagenta);
}

void NoCover(Painter& p, const std::string&) {
  p.Gradient(RECT{0, 0, p.W(), p.H()}, RGB(40, 46, 58), RGB(20, 24, 31));
  const double cx = p.W() / 2.0, cy = p.H() / 2.0 - 10;
  p.Disc(cx, cy, 62, RGB(12, 14, 18));
  // Grooves at 56, 48, 40 and 32; the loop stops before 24 so they stay clear of the label, which
  // has radius 20.
  for (int r = 56; r > 24; r -= 8) p.Ring(cx, cy, r, 1, RGB(38, 42, 50));
  // The discs go from large to small, as each covers the middle of the one before.
  p.Disc(cx, cy, 20, RGB(36, 160, 112));
  p.Disc(cx, cy, 4, RGB(12, 14, 18));
  p.Text("No cover", RECT{0, p.H() - 38, p.W(), p.H() - 6}, 16, kInk, 400);
}

// ---- status indicators: frames of 23 pixels; the music screen shows them 20 high, so the symbol
// stays in the top 20 rows. Keyed.

void Indicator(Painter& p, const std::string& name) {
  constexpr COLORREF kMat = RGB(26, 31, 41);  // about the status row's colour, under the symbols' rims
  p.Fill(0, 0, p.W(), p.H(), kMat);
  const COLORREF lit = RGB(226, 232, 238), off = RGB(96, 102, 114), cross = RGB(226, 80, 70);
  // 161 pixels give the seven signal frames, 0 to 6 bars, and 46 give the two frames of an on/off
  // mark.
  const int frames = p.W() / 23;
  for (int f = 0; f < frames; ++f) {
    const int x = f * 23;
    const RECT box{x + 2, 1, x + 21, 19};
    if (Has(name, "antena")) {  // the signal level: f bars of six lit
      // All six bars end on row 19: the first is 2 high from row 17, the last 17 high from row 2.
      // Frame 0 has none lit and frame 6 has all.
      for (int bar = 0; bar < 6; ++bar) p.Fill(x + 3 + bar * 3, 17 - bar * 3, 2, 2 + bar * 3, bar < f ? kGreen : off);
      continue;
    }
    // The mute pictures are lit in frame 1, the card and USB pictures in frame 0. The condition
    // before the question mark covers both spellings.
    const bool on = Has(name, "mute") || Has(name, "mtue") ? f == 1 : f == 0;
    const Icon icon = Has(name, "_sd") ? Icon::SdCard : Has(name, "usb") ? Icon::Usb : on ? Icon::Speaker : Icon::Mute;
    DrawIcon(p, icon, box, on ? lit : off);
    // A missing card or USB is crossed out over its own symbol. The mute symbol is excepted, since
    // there the symbol itself changes.
    if (!on && icon != Icon::Mute) p.Line(x + 4, 17, x + 19, 3, 2, cross);
  }
  // After all drawing, the mat colour is turned into the key. A symbol must therefore not use that
  // exact colour.
  p.KeyMat(kMat, kKeyMagenta);
}

// The folder mark of the lists' folder rows, keyed and drawn on whole pixels; the music list
// shows only its top 12 rows, the movie list 15.
void FolderMark(Painter& p, const std::string&) {
  p.Fill(0, 0, p.W(), p.H(), kKeyMagenta);
  p.Fill(1, 1, 7, 2, RGB(200, 140, 40));
  p.Fill(1, 3, 17, 8, RGB(236, 178, 60));
  p.Fill(1, 3, 17, 1, RGB(250, 214, 120));
  p.Fill(1, 10, 17, 1, RGB(196, 136, 36));
}

// ---- the table

const Entry kEntries[] = {
    // The quick buttons of the players' left column and the navigation bar: keyed symbols.
    {"common\\quick_home_nor.bmp", 47, 48, Face::Keyed, Icon::Home, "", nullptr},
    {"common\\quick_home_sel.bmp", 47, 48, Face::Keyed, Icon::Home, "", nullptr},
    {"common\\quick_navi_nor.bmp", 47, 48, Face::Keyed, Icon::Navigation, "", nullptr},
    {"common\\quick_navi_sel.bmp", 47, 48, Face::Keyed, Icon::Navigation, "", nullptr},
    {"common\\quick_dmb_nor.bmp", 47, 48, Face::Keyed, Icon::Tv, "", nullptr},
    {"common\\quick_dmb_sel.bmp", 47, 48, Face::Keyed, Icon::Tv, "", nullptr},
    {"common\\quick_mp3_nor.bmp", 47, 48, Face::Keyed, Icon::Music, "", nullptr},
    {"common\\quick_mp3_sel.bmp", 47, 48, Face::Keyed, Icon::Music, "", nullptr},
    {"common\\quick_video_nor.bmp", 47, 48, Face::Keyed, Icon::Movie, "", nullptr},
    {"common\\quick_video_sel.bmp", 47, 48, Face::Keyed, Icon::Movie, "", nullptr},
    {"common\\quick_set_nor.bmp", 47, 48, Face::Keyed, Icon::Settings, "", nullptr},
    {"common\\quick_set_sel.bmp", 47, 48, Face::Keyed, Icon::Settings, "", nullptr},
    {"common\\nquick_home_nor.bmp", 60, 51, Face::Keyed, Icon::Home, "", nullptr},
    {"common\\nquick_home_sel.bmp", 60, 51, Face::Keyed, Icon::Home, "", nullptr},
    {"common\\nquick_dmb_nor.bmp", 60, 51, Face::Keyed, Icon::Tv, "", nullptr},
    {"common\\nquick_dmb_sel.bmp", 60, 51, Face::Keyed, Icon::Tv, "", nullptr},
    {"common\\nquick_mp3_nor.bmp", 60, 51, Face::Keyed, Icon::Music, "", nullptr},
    {"common\\nquick_mp3_sel.bmp", 60, 51, Face::Keyed, Icon::Music, "", nullptr},
    {"common\\nquick_video_nor.bmp", 60, 51, Face::Keyed, Icon::Movie, "", nullptr},
    {"common\\nquick_video_sel.bmp", 60, 51, Face::Keyed, Icon::Movie, "", nullptr},
    // Shared buttons of the players, the photo viewer and T-DMB.
    {"common\\close_nor.bmp", 47, 42, Face::Button, Icon::Close, "", nullptr},
    {"common\\close_sel.bmp", 47, 42, Face::Button, Icon::Close, "", nullptr},
    {"common\\lcdoff_nor.bmp", 198, 76, Face::Button, Icon::Power, "화면 끄기", nullptr},
    {"common\\lcdoff_sel.bmp", 198, 76, Face::Button, Icon::Power, "화면 끄기", nullptr},
    {"common\\vol_up_nor.bmp", 44, 93, Face::Button, Icon::Plus, "", nullptr},
    {"common\\vol_up_sel.bmp", 44, 93, Face::Button, Icon::Plus, "", nullptr},
    {"common\\vol_dn_nor.bmp", 44, 93, Face::Button, Icon::Minus, "", nullptr},
    {"common\\vol_dn_sel.bmp", 44, 93, Face::Button, Icon::Minus, "", nullptr},
    {"common\\folder_nor.bmp", 58, 34, Face::Button, Icon::FolderUp, "", nullptr},
    {"common\\folder_sel.bmp", 58, 34, Face::Button, Icon::FolderUp, "", nullptr},
    {"common\\option_close_nor.bmp", 398, 76, Face::Button, Icon::Close, "Close", nullptr},
    {"common\\option_close_sel.bmp", 398, 76, Face::Button, Icon::Close, "Close", nullptr},
    {"common\\option_reset_1_nor.bmp", 398, 76, Face::Button, Icon::Reset, "Reset options", nullptr},
    {"common\\option_reset_1_sel.bmp", 398, 76, Face::Button, Icon::Reset, "Reset options", nullptr},
    {"common\\fmt_nor.bmp", 198, 76, Face::Button, Icon::Radio, "FM", nullptr},
    {"common\\fmt_sel.bmp", 198, 76, Face::Button, Icon::Radio, "FM", nullptr},
    {"common\\fmt_d.bmp", 198, 76, Face::Button, Icon::Radio, "FM", nullptr},
    {"common\\fmt_d_sel.bmp", 198, 76, Face::Button, Icon::Radio, "FM", nullptr},
    {"common\\play_nor.bmp", 88, 77, Face::Button, Icon::Play, "", nullptr},
    {"common\\play_nor1.bmp", 88, 77, Face::Button, Icon::Play, "", nullptr},
    {"common\\play_nor2.bmp", 88, 77, Face::Button, Icon::Play, "", nullptr},
    {"common\\pause_nor.bmp", 88, 77, Face::Button, Icon::Pause, "", nullptr},
    {"common\\pause_nor1.bmp", 88, 77, Face::Button, Icon::Pause, "", nullptr},
    {"common\\pause_nor2.bmp", 88, 77, Face::Button, Icon::Pause, "", nullptr},
    // The popups' and the delete confirmations' buttons.
    {"common\\popup_yes_nor.bmp", 133, 46, Face::Button, Icon::None, "YES", nullptr},
    {"common\\popup_yes_sel.bmp", 133, 46, Face::Button, Icon::None, "YES", nullptr},
    {"common\\popup_no_nor.bmp", 133, 46, Face::Button, Icon::None, "NO", nullptr},
    {"common\\popup_no_sel.bmp", 133, 46, Face::Button, Icon::None, "NO", nullptr},
    {"common\\popup_ok_nor.bmp", 133, 46, Face::Button, Icon::None, "OK", nullptr},
    {"common\\popup_ok_sel.bmp", 133, 46, Face::Button, Icon::None, "OK", nullptr},
    {"common\\popup_del_nor.bmp", 133, 46, Face::Button, Icon::None, "Delete", nullptr},
    {"common\\popup_del_sel.bmp", 133, 46, Face::Button, Icon::None, "Delete", nullptr},
    {"common\\popup_pipok_nor.bmp", 133, 46, Face::Button, Icon::None, "OK", nullptr},
    {"common\\popup_pipok_sel.bmp", 133, 46, Face::Button, Icon::None, "OK", nullptr},
    {"common\\popup_pipdel_nor.bmp", 133, 46, Face::Button, Icon::None, "Delete", nullptr},
    {"common\\popup_pipdel_sel.bmp.bmp", 133, 46, Face::Button, Icon::None, "Delete", nullptr},
    // Lists, bars and indicators.
    {"common\\icon_ind_antena.bmp", 161, 25, Face::Special, Icon::None, "", Indicator},
    {"common\\icon_ind_sd.bmp", 46, 25, Face::Special, Icon::None, "", Indicator},
    {"common\\icon_ind_usb.bmp", 46, 25, Face::Special, Icon::None, "", Indicator},
    {"common\\icon_ind_mute.bmp", 46, 25, Face::Special, Icon::None, "", Indicator},
    {"common\\meta_ind_mtue.bmp", 46, 25, Face::Special, Icon::None, "", Indicator},
    {"common\\icon_dir.bmp", 19, 15, Face::Special, Icon::None, "", FolderMark},
    {"photo\\icon_folder2.bmp", 19, 12, Face::Special, Icon::None, "", FolderMark},
    {"common\\list_sel.bmp", 334, 46, Face::Special, Icon::None, "", RowMark},
    {"common\\scroll_bar_bg.bmp", 27, 262, Face::Special, Icon::None, "", ScrollTrack},
    {"common\\scroll-button.bmp", 27, 55, Face::Special, Icon::None, "", ScrollThumb},
    {"common\\ball.bmp", 18, 18, Face::Special, Icon::None, "", Knob},
    {"common\\16bit_photo_full_screen_bg.bmp", 800, 480, Face::Special, Icon::None, "", ScreenSaverBackground},
    {"common\\deleteing_popup_bg.bmp", 800, 480, Face::Special, Icon::None, "", DeleteQuestion},
    {"common\\bg.bmp", 800, 480, Face::Special, Icon::None, "", PlainScreen},
    // T-DMB's buttons, captioned as the screen's own texts are.
    {"dmb\\dmb_dab_nor.bmp", 199, 76, Face::Button, Icon::Radio, "라디오", nullptr},
    {"dmb\\dmb_dab_sel.bmp", 199, 76, Face::Button, Icon::Radio, "라디오", nullptr},
    {"dmb\\dmb_dmb_nor.bmp", 199, 76, Face::Button, Icon::Tv, "TV", nullptr},
    {"dmb\\dmb_dmb_sel.bmp", 199, 76, Face::Button, Icon::Tv, "TV", nullptr},
    {"dmb\\dmb_mute_on_sel.bmp", 198, 76, Face::Button, Icon::Mute, "소리 끔", nullptr},
    {"dmb\\dmb_mute_off_nor.bmp", 198, 76, Face::Button, Icon::Speaker, "소리", nullptr},
    {"dmb\\dmb_mute_off_sel.bmp", 198, 76, Face::Button, Icon::Speaker, "소리", nullptr},
    {"dmb\\dmb_scan_nor.bmp", 198, 76, Face::Button, Icon::Tv, "채널 검색", nullptr},
    {"dmb\\dmb_scan_sel.bmp", 198, 76, Face::Button, Icon::Tv, "채널 검색", nullptr},
    {"dmb\\nip_back_nor.bmp", 104, 50, Face::Button, Icon::None, "크게", nullptr},
    {"dmb\\nip_back_sel.bmp", 104, 50, Face::Button, Icon::None, "크게", nullptr},
    {"dmb\\nip_close_nor.bmp", 104, 50, Face::Button, Icon::None, "닫기", nullptr},
    {"dmb\\nip_close_sel.bmp", 104, 50, Face::Button, Icon::None, "닫기", nullptr},
    {"dmb\\video_option_next_nor.bmp", 52, 43, Face::Keyed, Icon::Right, "", nullptr},
    {"dmb\\video_option_next_sel.bmp", 52, 43, Face::Keyed, Icon::Right, "", nullptr},
    {"dmb\\video_option_pre_nor.bmp", 52, 43, Face::Keyed, Icon::Left, "", nullptr},
    {"dmb\\video_option_pre_sel.bmp", 52, 43, Face::Keyed, Icon::Left, "", nullptr},
    {"dmb\\nip_dab_nor.bmp", 88, 77, Face::Button, Icon::Radio, "라디오", nullptr},
    {"dmb\\nip_dab_sel.bmp", 88, 77, Face::Button, Icon::Radio, "라디오", nullptr},
    {"dmb\\nip_dmb_nor.bmp", 88, 77, Face::Button, Icon::Tv, "TV", nullptr},
    {"dmb\\nip_dmb_sel.bmp", 88, 77, Face::Button, Icon::Tv, "TV", nullptr},
    {"dmb\\nip_mute_nor.bmp", 88, 76, Face::Button, Icon::Mute, "소리 끔", nullptr},
    {"dmb\\nip_mute_sel.bmp", 88, 76, Face::Button, Icon::Mute, "소리 끔", nullptr},
    {"dmb\\nip_volum_nor.bmp", 88, 76, Face::Button, Icon::Speaker, "소리", nullptr},
    {"dmb\\nip_volum_sel.bmp", 88, 76, Face::Button, Icon::Speaker, "소리", nullptr},
    {"dmb\\nip_voldn_nor.bmp", 58, 77, Face::Button, Icon::Minus, "", nullptr},
    {"dmb\\nip_voldn_sel.bmp", 58, 77, Face::Button, Icon::Minus, "", nullptr},
    {"dmb\\nip_volup_nor.bmp", 58, 77, Face::Button, Icon::Plus, "", nullptr},
    {"dmb\\nip_volup_sel.bmp", 58, 77, Face::Button, Icon::Plus, "", nullptr},
    {"dmb\\dmb_scanning.bmp", 319, 135, Face::Special, Icon::None, "", Scanning},
    {"dmb\\dmb_bg.bmp", 800, 480, Face::Special, Icon::None, "", DmbScreen},
    {"dmb\\nip_bg.bmp", 800, 480, Face::Special, Icon::None, "", DmbHalf},
    {"dmb\\nip_icon_dmb_dab.bmp", 198, 50, Face::Special, Icon::None, "", DmbKindMark},
    // The movie screen.
    {"movie\\video_bg.bmp", 800, 480, Face::Special, Icon::None, "", MovieScreen},
    {"movie\\movie_bg.bmp", 800, 480, Face::Special, Icon::None, "", MovieHalf},
    {"movie\\video_option_bg.bmp", 800, 480, Face::Special, Icon::None, "", MovieOptions},
    {"movie\\list_bg.bmp", 217, 262, Face::Special, Icon::None, "", MovieList},
    {"movie\\list_sel.bmp", 179, 46, Face::Special, Icon::None, "", RowMark},
    {"movie\\loading_bg.bmp", 319, 135, Face::Special, Icon::None, "", Loading},
    {"movie\\popup_background1.bmp", 420, 240, Face::Special, Icon::None, "", PlainPopup},
    {"movie\\nip_timebar_nor_vd.bmp", 369, 8, Face::Special, Icon::None, "", TimeTrack},
    {"movie\\video_timebar_sel.bmp", 369, 8, Face::Special, Icon::None, "", TimeFill},
    {"movie\\video_rew_nor.bmp", 99, 76, Face::Button, Icon::Back, "10 s", nullptr},
    {"movie\\video_rew_sel.bmp", 99, 76, Face::Button, Icon::Back, "10 s", nullptr},
    {"movie\\video_play_nor.bmp", 98, 76, Face::Button, Icon::Play, "", nullptr},
    {"movie\\video_play_sel.bmp", 98, 76, Face::Button, Icon::Play, "", nullptr},
    {"movie\\video_pause_nor.bmp", 98, 76, Face::Button, Icon::Pause, "", nullptr},
    {"movie\\video_pause_sel.bmp", 98, 76, Face::Button, Icon::Pause, "", nullptr},
    {"movie\\video_stop_nor.bmp", 98, 76, Face::Button, Icon::Stop, "", nullptr},
    {"movie\\video_stop_sel.bmp", 98, 76, Face::Button, Icon::Stop, "", nullptr},
    {"movie\\video_ff_nor.bmp", 98, 76, Face::Button, Icon::Forward, "10 s", nullptr},
    {"movie\\video_ff_sel.bmp", 98, 76, Face::Button, Icon::Forward, "10 s", nullptr},
    {"movie\\video_del_nor.bmp", 98, 76, Face::Button, Icon::Trash, "Delete", nullptr},
    {"movie\\video_del_sel.bmp", 98, 76, Face::Button, Icon::Trash, "Delete", nullptr},
    {"movie\\video_option_nor.bmp", 98, 76, Face::Button, Icon::Options, "Options", nullptr},
    {"movie\\video_option_sel.bmp", 98, 76, Face::Button, Icon::Options, "Options", nullptr},
    {"movie\\video_option_next_nor.bmp", 52, 43, Face::Keyed, Icon::Right, "", nullptr},
    {"movie\\video_option_next_sel.bmp", 52, 43, Face::Keyed, Icon::Right, "", nullptr},
    {"movie\\video_option_pre_nor.bmp", 52, 43, Face::Keyed, Icon::Left, "", nullptr},
    {"movie\\video_option_pre_sel.bmp", 52, 43, Face::Keyed, Icon::Left, "", nullptr},
    {"movie\\video_option_mode.bmp", 465, 20, Face::Strip, Icon::None, "Off|All files|One file", nullptr},
    {"movie\\video_option_see.bmp", 158, 20, Face::Strip, Icon::None, "On|Off", nullptr},
    {"movie\\video_option_use.bmp", 158, 20, Face::Strip, Icon::None, "On|Off", nullptr},
    // The music screen.
    {"mp3\\mp3_bg.bmp", 800, 480, Face::Special, Icon::None, "", MusicScreen},
    {"mp3\\music_bg.bmp", 800, 480, Face::Special, Icon::None, "", MusicHalf},
    {"mp3\\list_bg.bmp", 394, 262, Face::Special, Icon::None, "", MusicList},
    {"mp3\\loading_bg.bmp", 319, 135, Face::Special, Icon::None, "", Loading},
    {"mp3\\mp3_no_albumart.bmp", 195, 194, Face::Special, Icon::None, "", NoCover},
    {"mp3\\timebar.bmp", 195, 8, Face::Special, Icon::None, "", TimeTrack},
    {"mp3\\timebar_sel.bmp", 195, 8, Face::Special, Icon::None, "", TimeFill},
    {"mp3\\mp3_rew_nor.bmp", 83, 76, Face::Button, Icon::Previous, "", nullptr},
    {"mp3\\mp3_rew_sel.bmp", 83, 76, Face::Button, Icon::Previous, "", nullptr},
    {"mp3\\mp3_play_nor.bmp", 84, 76, Face::Button, Icon::Play, "", nullptr},
    {"mp3\\mp3_play_sel.bmp", 84, 76, Face::Button, Icon::Play, "", nullptr},
    {"mp3\\mp3_pause_nor.bmp", 84, 76, Face::Button, Icon::Pause, "", nullptr},
    {"mp3\\mp3_pause_sel.bmp", 84, 76, Face::Button, Icon::Pause, "", nullptr},
    {"mp3\\mp3_stop_nor.bmp", 84, 76, Face::Button, Icon::Stop, "", nullptr},
    {"mp3\\mp3_stop_sel.bmp", 84, 76, Face::Button, Icon::Stop, "", nullptr},
    {"mp3\\mp3_ff_nor.bmp", 84, 76, Face::Button, Icon::Next, "", nullptr},
    {"mp3\\mp3_ff_sel.bmp", 84, 76, Face::Button, Icon::Next, "", nullptr},
    {"mp3\\mp3_rpt01_nor.bmp", 84, 76, Face::Button, Icon::RepeatOff, "Repeat off", nullptr},
    {"mp3\\mp3_rpt01_sel.bmp", 84, 76, Face::Button, Icon::RepeatOff, "Repeat off", nullptr},
    {"mp3\\mp3_rpt02_nor.bmp", 84, 76, Face::Button, Icon::RepeatAll, "Repeat all", nullptr},
    {"mp3\\mp3_rpt02_sel.bmp", 84, 76, Face::Button, Icon::RepeatAll, "Repeat all", nullptr},
    {"mp3\\mp3_rpt03_nor.bmp", 84, 76, Face::Button, Icon::RepeatOne, "Repeat one", nullptr},
    {"mp3\\mp3_rpt03_sel.bmp", 84, 76, Face::Button, Icon::RepeatOne, "Repeat one", nullptr},
    {"mp3\\mp3_play01_nor.bmp", 84, 76, Face::Button, Icon::ShuffleOff, "In order", nullptr},
    {"mp3\\mp3_play01_sel.bmp", 84, 76, Face::Button, Icon::ShuffleOff, "In order", nullptr},
    {"mp3\\mp3_play02_nor.bmp", 84, 76, Face::Button, Icon::ShuffleOn, "Shuffle", nullptr},
    {"mp3\\mp3_play02_sel.bmp", 84, 76, Face::Button, Icon::ShuffleOn, "Shuffle", nullptr},
    {"mp3\\mp3_eq01_nor.bmp", 84, 76, Face::Button, Icon::Equaliser, "EQ off", nullptr},
    {"mp3\\mp3_eq01_sel.bmp", 84, 76, Face::Button, Icon::Equaliser, "EQ off", nullptr},
    {"mp3\\mp3_eq02_nor.bmp", 84, 76, Face::Button, Icon::Equaliser, "Rock", nullptr},
    {"mp3\\mp3_eq02_sel.bmp", 84, 76, Face::Button, Icon::Equaliser, "Rock", nullptr},
    {"mp3\\mp3_eq03_nor.bmp", 84, 76, Face::Button, Icon::Equaliser, "Classic", nullptr},
    {"mp3\\mp3_eq03_sel.bmp", 84, 76, Face::Button, Icon::Equaliser, "Classic", nullptr},
    {"mp3\\mp3_eq04_nor.bmp", 84, 76, Face::Button, Icon::Equaliser, "Pop", nullptr},
    {"mp3\\mp3_eq04_sel.bmp", 84, 76, Face::Button, Icon::Equaliser, "Pop", nullptr},
    {"mp3\\mp3_eq05_nor.bmp", 84, 76, Face::Button, Icon::Equaliser, "Jazz", nullptr},
    {"mp3\\mp3_eq05_sel.bmp", 84, 76, Face::Button, Icon::Equaliser, "Jazz", nullptr},
    // The photo viewer and its screen saver.
    {"photo\\photo_list_bg.bmp", 800, 480, Face::Special, Icon::None, "", PhotoFolders},
    {"photo\\photo_bg.bmp", 800, 480, Face::Special, Icon::None, "", PhotoThumbnails},
    {"photo\\photo_option_bg.bmp", 800, 480, Face::Special, Icon::None, "", PhotoOptions},
    {"photo\\list_bg.bmp", 415, 255, Face::Special, Icon::None, "", PhotoList},
    {"photo\\photo_thumbnail_bg.bmp", 557, 308, Face::Special, Icon::None, "", ThumbnailPage},
    {"photo\\thumnail_bg.bmp", 131, 111, Face::Special, Icon::None, "", ThumbnailCell},
    {"photo\\thumnail_folder.bmp", 131, 111, Face::Special, Icon::None, "", ThumbnailCell},
    {"photo\\photo_sel.bmp", 131, 111, Face::Special, Icon::None, "", ThumbnailMark},
    {"photo\\scroll_bar_bg.bmp", 45, 255, Face::Special, Icon::None, "", ScrollTrack},
    {"photo\\loading_bg.bmp", 319, 135, Face::Special, Icon::None, "", Loading},
    {"photo\\16bit_mp3_pre_nor.bmp", 41, 72, Face::Keyed, Icon::Left, "", nullptr},
    {"photo\\16bit_mp3_pre_sel.bmp", 41, 72, Face::Keyed, Icon::Left, "", nullptr},
    {"photo\\16bit_mp3_next_nor.bmp", 41, 72, Face::Keyed, Icon::Right, "", nullptr},
    {"photo\\16bit_mp3_next_sel.bmp", 41, 72, Face::Keyed, Icon::Right, "", nullptr},
    {"photo\\photo_slide_nor.bmp", 198, 76, Face::Button, Icon::Slides, "Slide show", nullptr},
    {"photo\\photo_slide_sel.bmp", 198, 76, Face::Button, Icon::Slides, "Slide show", nullptr},
    {"photo\\photo_slide_dis.bmp", 198, 76, Face::Button, Icon::Slides, "Slide show", nullptr},
    {"photo\\photo_del_nor.bmp", 198, 76, Face::Button, Icon::Trash, "Delete", nullptr},
    {"photo\\photo_del_sel.bmp", 198, 76, Face::Button, Icon::Trash, "Delete", nullptr},
    {"photo\\photo_del_dis.bmp", 198, 76, Face::Button, Icon::Trash, "Delete", nullptr},
    {"photo\\photo_option_nor.bmp", 199, 76, Face::Button, Icon::Options, "Options", nullptr},
    {"photo\\photo_option_sel.bmp", 199, 76, Face::Button, Icon::Options, "Options", nullptr},
    {"photo\\photo_pre_nor.bmp", 59, 109, Face::Button, Icon::Left, "", nullptr},
    {"photo\\photo_pre_sel.bmp", 59, 109, Face::Button, Icon::Left, "", nullptr},
    {"photo\\photo_next_nor.bmp", 59, 109, Face::Button, Icon::Right, "", nullptr},
    {"photo\\photo_next_sel.bmp", 59, 109, Face::Button, Icon::Right, "", nullptr},
    {"photo\\left_nor.bmp", 52, 43, Face::Button, Icon::Left, "", nullptr},
    {"photo\\left_sel.bmp", 52, 43, Face::Button, Icon::Left, "", nullptr},
    {"photo\\right_nor.bmp", 52, 43, Face::Button, Icon::Right, "", nullptr},
    {"photo\\right_sel.bmp", 52, 43, Face::Button, Icon::Right, "", nullptr},
    {"photo\\icon_photo_option_show_time.bmp", 339, 20, Face::Strip, Icon::None, "5 sec|15 sec|25 sec", nullptr},
    {"photo\\icon_photo_option_rotate.bmp", 316, 20, Face::Strip, Icon::None, "None|270°|90°|Auto", nullptr},
    {"photo\\icon_photo_option_filename.bmp", 158, 20, Face::Strip, Icon::None, "Off|On", nullptr},
    {"screensaver\\photo_icon_player_empty.bmp", 182, 152, Face::Special, Icon::None, "", NoPictures},
    // The AV-in screen and its guide-line adjustment: keyed over the camera picture.
    {"avin\\avin_btn_close_nor.bmp", 52, 52, Face::Keyed, Icon::Close, "", nullptr},
    {"avin\\avin_btn_close_sel.bmp", 52, 52, Face::Keyed, Icon::Close, "", nullptr},
    {"rearguide\\guidline_save_nor.bmp", 74, 55, Face::Keyed, Icon::None, "Save", nullptr},
    {"rearguide\\guidline_save_sel.bmp", 74, 55, Face::Keyed, Icon::None, "Save", nullptr},
    {"rearguide\\guidline_exit_nor.bmp", 74, 55, Face::Keyed, Icon::None, "Exit", nullptr},
    {"rearguide\\guidline_exit_sel.bmp", 74, 55, Face::Keyed, Icon::None, "Exit", nullptr},
    {"rearguide\\guidline_right_nor.bmp", 71, 55, Face::Keyed, Icon::Right, "", nullptr},
    {"rearguide\\guidline_right_sel.bmp", 71, 55, Face::Keyed, Icon::Right, "", nullptr},
    {"rearguide\\guidline_left_nor.bmp", 72, 55, Face::Keyed, Icon::Left, "", nullptr},
    {"rearguide\\guidline_left_sel.bmp", 72, 55, Face::Keyed, Icon::Left, "", nullptr},
    {"rearguide\\parking_line_turn_d_nor.bmp", 72, 55, Face::Keyed, Icon::Minus, "Shape", nullptr},
    {"rearguide\\parking_line_turn_d_sel.bmp", 72, 55, Face::Keyed, Icon::Minus, "Shape", nullptr},
    {"rearguide\\parking_line_turn_u_nor.bmp", 71, 55, Face::Keyed, Icon::Plus, "Shape", nullptr},
    {"rearguide\\parking_line_turn_u_sel.bmp", 71, 55, Face::Keyed, Icon::Plus, "Shape", nullptr},
    {"rearguide\\qr_5.bmp", 396, 177, Face::Special, Icon::None, "", SavingGuides},
    {"rearguide\\trackmark_text.bmp", 442, 42, Face::Special, Icon::None, "", GuideTitle},
    // The TV output popup over the settings.
    {"setting\\setting_avout_bg.bmp", 576, 305, Face::Special, Icon::None, "", AvOutPopup},
    {"setting\\setting_avin_bt_ok_nor.bmp", 133, 46, Face::Button, Icon::None, "OK", nullptr},
    {"setting\\setting_avin_bt_ok_sel.bmp", 133, 46, Face::Button, Icon::None, "OK", nullptr},
    {"setting\\setting_avin_bt_reset_nor.bmp", 133, 46, Face::Button, Icon::None, "Reset", nullptr},
    {"setting\\setting_avin_bt_reset_sel.bmp", 133, 46, Face::Button, Icon::None, "Reset", nullptr},
    {"setting\\setting_bt_up_nor.bmp", 62, 46, Face::Button, Icon::Up, "", nullptr},
    {"setting\\setting_bt_up_press.bmp", 62, 46, Face::Button, Icon::Up, "", nullptr},
    {"setting\\setting_bt_down_nor.bmp", 62, 46, Face::Button, Icon::Down, "", nullptr},
    {"setting\\setting_bt_down_press.bmp", 62, 46, Face::Button, Icon::Down, "", nullptr},
    {"setting\\setting_bt_left_nor.bmp", 62, 46, Face::Button, Icon::Left, "", nullptr},
    {"setting\\setting_bt_left_press.bmp", 62, 46, Face::Button, Icon::Left, "", nullptr},
    {"setting\\setting_bt_right_nor.bmp", 62, 46, Face::Button, Icon::Right, "", nullptr},
    {"setting\\setting_bt_right_press.bmp", 62, 46, Face::Button, Icon::Right, "", nullptr},
    {"setting\\setting_bt_up_02_nor.bmp", 62, 46, Face::Button, Icon::Plus, "", nullptr},
    {"setting\\setting_bt_up_02_press.bmp", 62, 46, Face::Button, Icon::Plus, "", nullptr},
    {"setting\\setting_bt_down_02_nor.bmp", 62, 46, Face::Button, Icon::Minus, "", nullptr},
    {"setting\\setting_bt_down_02_press.bmp", 62, 46, Face::Button, Icon::Minus, "", nullptr},
    // Settings pictures no page shows, keyed as the settings' buttons are.
    {"setting\\setting_fmt_preset_nor.bmp", 154, 43, Face::Keyed, Icon::None, "FM preset", nullptr},
    {"setting\\setting_fmt_preset_sel.bmp", 154, 43, Face::Keyed, Icon::None, "FM preset", nullptr},
    {"setting\\setup_avc_nor.bmp", 154, 43, Face::Keyed, Icon::None, "Speed volume", nullptr},
    {"setting\\setup_avc_sel.bmp", 154, 43, Face::Keyed, Icon::None, "Speed volume", nullptr},
    {"setting\\setup_avc_off_nor.bmp", 154, 43, Face::Keyed, Icon::None, "Speed volume off", nullptr},
    {"setting\\setup_avc_off_sel.bmp", 154, 43, Face::Keyed, Icon::None, "Speed volume off", nullptr},
    {"setting\\setting_checkbt_nor.bmp", 34, 34, Face::Keyed, Icon::None, "", nullptr},
    {"setting\\setting_checkbt_sel.bmp", 34, 34, Face::Keyed, Icon::None, "", nullptr},
    {"setting\\setting_screen_popup_number.bmp", 154, 43, Face::Keyed, Icon::None, "Number", nullptr},
};

// Accepts the normal and selected picture of each menu record in the three theme folders. *w and
// *h are set only when a record matches, so ShellPictureSize can go on to its other lookups.
const MenuButton* FindMenu(const std::string& path, int* w, int* h) {
  // Without a backslash, find gives npos: the folder is then the whole path and the name too, as
  // npos + 1 wraps to 0. Such a path fails the folder test unless it is a bare folder name, and
  // that matches no button.
  const size_t slash = path.find('\\');
  const std::string folder = path.substr(0, slash), name = path.substr(slash + 1);
  if (folder != "main" && folder != "main2" && folder != "main3") return nullptr;
  for (const MenuButton& m : kMenu)
    if (name == std::string(m.name) + "_nor.bmp" || name == std::string(m.name) + "_sel.bmp") {
      // The bottom row starts at 419 and has flatter, narrower buttons than the columns beside the
      // clock.
      const bool bottom = m.y >= 419;
      *w = bottom ? 160 : 170, *h = bottom ? 61 : 85;
      return &m;
    }
  return nullptr;
}

const Entry* Find(const std::string& path) {
  // Built on the first call and kept for the rest of the run. The values point into kEntries,
  // which is static and never changes, so they remain valid.
  static const std::map<std::string, const Entry*> byPath = [] {
    std::map<std::string, const Entry*> m;
    // If a path stood twice in the table, the later entry would win without notice.
    for (const Entry& e : kEntries) m[e.path] = &e;
    return m;
  }();
  auto it = byPath.find(path);
  return it == byPath.end() ? nullptr : it->second;
}

void CheckBox(Painter& p, bool ticked) {
  p.Fill(0, 0, p.W(), p.H(), kWell);
  const RECT box{3, 3, p.W() - 3, p.H() - 3};
  // The lighter square is drawn first and the dark one two pixels inside it, which leaves the
  // frame.
  p.RoundRect(box, 6, RGB(150, 166, 190));
  p.RoundRect(RECT{5, 5, p.W() - 5, p.H() - 5}, 5, RGB(24, 30, 40));
  if (ticked) {
    // The two strokes share the point (15, 23), so the tick has no gap at its bend. These
    // coordinates are fixed and suit the 34 pixel size in the table.
    p.Line(10, 17, 15, 23, 4, RGB(60, 220, 150));
    p.Line(15, 23, 25, 10, 4, RGB(60, 220, 150));
  }
  // Uses the outer square, so the frame stays and the margin of three pixels becomes the key.
  p.KeyOutside([&](double x, double y) { return InRound(x, y, box, 6); }, kKeyMagenta);
}

}  // namespace

// Must recognise the same paths as PaintShellPicture. *w and *h are left alone when the result is
// false.
bool ShellPictureSize(const std::string& path, int* w, int* h) {
  if (FindMenu(path, w, h)) return true;
  // The menu backgrounds depend on the theme and are not in the table, so they need their own test
  // here and in the painting.
  if (path == "main\\main_bg.bmp" || path == "main2\\main_bg.bmp" || path == "main3\\main_bg.bmp") return *w = 800, *h = 480, true;
  const Entry* e = Find(path);
  if (!e) return false;
  *w = e->w, *h = e->h;
  return true;
}

// Relies on a buffer of the size that ShellPictureSize gave. An unknown path returns false with
// nothing drawn, and a caption that cannot fit leaves by exception with the picture half painted.
bool PaintShellPicture(HDC dc, uint32_t* bits, int w, int h, const std::string& path) {
  Painter p(dc, bits, w, h);
  // The state and the special drawings go by the file name alone, while accent and ground need the
  // folder and therefore get the full path.
  const std::string name = path.substr(path.rfind('\\') + 1);
  int mw, mh;
  if (const MenuButton* m = FindMenu(path, &mw, &mh)) {
    // Turns the signed overlap into a start and a width: -8 gives 8 and 162, 8 gives 0 and 162,
    // and 0 gives the full 170. Face and content receive the same pair, so the symbol and caption
    // are centred on what can be seen.
    const int x0 = std::max(0, -m->underFace), w0 = mw - std::abs(m->underFace);
    ButtonFace(p, false, StateOf(name), ThemeAccent(path), GroundOf(path, m), RECT{x0, 0, x0 + w0, mh});
    ButtonContent(p, m->icon, m->caption, StateOf(name), x0, w0);
    return true;
  }
  // The full path is passed on because the accent is read from its folder.
  if (name == "main_bg.bmp" && path.rfind("main", 0) == 0) return MenuBackground(p, path), true;
  const Entry* e = Find(path);
  if (!e) return false;
  switch (e->face) {
    case Face::Special: e->special(p, name); break;
    case Face::Strip: Strip(p, e->caption); break;
    case Face::Button:
    case Face::Keyed:
      // Has to come before the button drawing: the check box entries have neither symbol nor
      // caption and would turn out as empty buttons.
      if (Has(name, "checkbt")) return CheckBox(p, StateOf(name) == State::Pressed), true;
      // For a keyed picture the ground is handed over but not used; ButtonFace takes kWell
      // instead.
      ButtonFace(p, e->face == Face::Keyed, StateOf(name), ThemeAccent(path), GroundOf(path, nullptr));
      ButtonContent(p, e->icon, e->caption, StateOf(name));
      break;
  }
  return true;
}

}  // namespace skingen
