// The T-DMB screen's backgrounds in the default skin (a television set's bezel around the picture
// area, a channel panel, the top bar) and the half layout's TV/radio mark; its buttons are the
// shell's (shell_pictures.cpp).
#include "dmb_pictures.h"

#include <map>

#include "kernel/devroot.h"

namespace skingen {
namespace {

// The pictures this file draws, keyed by "folder/name": the two backgrounds and the kind mark.
struct Face {
  int w, h;
};

const Face* Find(const std::string& folder, const std::string& name) {
  static const std::map<std::string, Face> faces = {
      {"dmb/dmb_bg.bmp", {800, 480}}, {"dmb/nip_bg.bmp", {800, 480}}, {"dmb/nip_icon_dmb_dab.bmp", {198, 50}}};
  auto it = faces.find(folder + "/" + name);
  return it == faces.end() ? nullptr : &it->second;
}

void Fill(HDC dc, int x, int y, int w, int h, COLORREF c) { CDC::FromHandle(dc)->FillSolidRect(x, y, w, h, c); }

void Gradient(HDC dc, RECT r, COLORREF top, COLORREF bottom) {
  const int h = r.bottom - r.top;
  for (int y = 0; y < h; ++y) {
    const int t = h > 1 ? y * 256 / (h - 1) : 0;
    auto m = [t](int a, int b) { return a + (b - a) * t / 256; };
    Fill(dc, r.left, r.top + y, r.right - r.left, 1,
         RGB(m(GetRValue(top), GetRValue(bottom)), m(GetGValue(top), GetGValue(bottom)), m(GetBValue(top), GetBValue(bottom))));
  }
}

void Text(HDC dc, const char* utf8, RECT r, int height, COLORREF colour, UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = 700;
  lf.lfQuality = 4;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  std::u16string t = platform::FromUtf8(utf8);
  DrawTextW(dc, t.c_str(), int(t.size()), &r, format);
  SelectObject(dc, old);
  DeleteObject(font);
}

// A bezel: dark frame with a light inner edge around a hole of black.
void Bezel(HDC dc, int x, int y, int w, int h) {
  Gradient(dc, RECT{x - 10, y - 10, x + w + 10, y + h + 10}, RGB(70, 74, 82), RGB(28, 30, 34));
  Fill(dc, x - 2, y - 2, w + 4, h + 4, RGB(120, 126, 136));
  Fill(dc, x, y, w, h, RGB(0, 0, 0));
}

void TopBar(HDC dc, int width, const char* title) {
  Gradient(dc, RECT{0, 0, width, 50}, RGB(40, 48, 62), RGB(18, 22, 30));
  Fill(dc, 0, 50, width, 2, RGB(49, 226, 145));
  Text(dc, title, RECT{12, 0, 390, 50}, 24, RGB(230, 236, 240), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void Background(HDC dc, bool half) {
  Gradient(dc, RECT{0, 0, 800, 480}, RGB(22, 26, 34), RGB(8, 10, 14));
  if (!half) {
    TopBar(dc, 800, "T-DMB  TV");
    Fill(dc, 0, 52, 84, 352, RGB(16, 20, 26));  // the quick-button column
    Bezel(dc, 94, 79, 367, 290);
    Gradient(dc, RECT{491, 103, 728, 385}, RGB(44, 50, 60), RGB(26, 30, 36));  // the channel panel
    Text(dc, "채널", RECT{501, 80, 718, 108}, 18, RGB(170, 180, 190));
    Fill(dc, 728, 70, 56, 310, RGB(16, 20, 26));  // the volume column
    Fill(dc, 0, 400, 800, 80, RGB(12, 14, 20));
  } else {
    TopBar(dc, 400, "");
    Fill(dc, 0, 52, 400, 50, RGB(30, 36, 46));  // the channel-name bar
    Bezel(dc, 4, 107, 392, 288);
    Fill(dc, 0, 400, 400, 80, RGB(12, 14, 20));
  }
}

// The TV/radio mark of the half layout: two frames, the list kind lit.
void KindMark(HDC dc, int w, int h) {
  for (int frame = 0; frame < 2; ++frame) {
    const int x0 = frame * (w / 2);
    Gradient(dc, RECT{x0, 0, x0 + w / 2, h}, RGB(40, 48, 62), RGB(18, 22, 30));
    Text(dc, "TV", RECT{x0, 0, x0 + w / 4, h}, 18, frame == 0 ? RGB(49, 226, 145) : RGB(110, 116, 126));
    Text(dc, "DAB", RECT{x0 + w / 4, 0, x0 + w / 2, h}, 18, frame == 1 ? RGB(49, 226, 145) : RGB(110, 116, 126));
  }
}

}  // namespace

bool DmbPictureSize(const std::string& folder, const std::string& name, int* w, int* h) {
  const Face* f = Find(folder, name);
  if (!f) return false;
  *w = f->w, *h = f->h;
  return true;
}

bool PaintDmbPicture(HDC dc, int w, int h, const std::string& folder, const std::string& name) {
  const Face* f = Find(folder, name);
  if (!f) return false;
  if (name == "dmb_bg.bmp" || name == "nip_bg.bmp") {
    Background(dc, name == "nip_bg.bmp");
    return true;
  }
  if (name == "nip_icon_dmb_dab.bmp") {
    KindMark(dc, w, h);
    return true;
  }
  return false;
}

}  // namespace skingen
