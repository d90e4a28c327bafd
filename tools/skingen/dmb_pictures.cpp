// The T-DMB screen in the default skin: a television set's bezel around the
// picture area, a channel panel, the top bar with its indicators, and the
// button rows of the main and half layouts, each at the size its element uses.
#include "dmb_pictures.h"

#include <map>

#include "framework/skin.h"
#include <algorithm>

#include "kernel/devroot.h"

namespace skingen {
namespace {

struct Face {
  int w, h;
  const char* caption;  // UTF-8; "" for pictures without one
};

// Keyed by "folder/name".
const std::map<std::string, Face>& Faces() {
  static const std::map<std::string, Face> faces = {
      {"common/icon_ind_antena.bmp", {161, 25, ""}}, {"common/icon_ind_sd.bmp", {46, 25, ""}},
      {"common/icon_ind_usb.bmp", {46, 25, ""}},     {"common/icon_ind_mute.bmp", {46, 25, ""}},
      {"common/close_nor.bmp", {47, 42, "X"}},       {"common/close_sel.bmp", {47, 42, "X"}},
      {"common/lcdoff_nor.bmp", {198, 76, "화면 끄기"}}, {"common/lcdoff_sel.bmp", {198, 76, "화면 끄기"}},
      {"common/vol_up_nor.bmp", {44, 93, "+"}},      {"common/vol_up_sel.bmp", {44, 93, "+"}},
      {"common/vol_dn_nor.bmp", {44, 93, "-"}},      {"common/vol_dn_sel.bmp", {44, 93, "-"}},
      {"common/quick_home_nor.bmp", {47, 48, "홈"}}, {"common/quick_home_sel.bmp", {47, 48, "홈"}},
      {"common/quick_navi_nor.bmp", {47, 48, "길"}}, {"common/quick_navi_sel.bmp", {47, 48, "길"}},
      {"common/quick_mp3_nor.bmp", {47, 48, "♪"}},  {"common/quick_mp3_sel.bmp", {47, 48, "♪"}},
      {"common/quick_video_nor.bmp", {47, 48, "▶"}}, {"common/quick_video_sel.bmp", {47, 48, "▶"}},
      {"common/quick_set_nor.bmp", {47, 48, "⚙"}},  {"common/quick_set_sel.bmp", {47, 48, "⚙"}},
      {"dmb/dmb_bg.bmp", {800, 480, ""}},            {"dmb/nip_bg.bmp", {800, 480, ""}},
      {"dmb/dmb_dab_nor.bmp", {199, 76, "라디오"}},   {"dmb/dmb_dab_sel.bmp", {199, 76, "라디오"}},
      {"dmb/dmb_dmb_nor.bmp", {199, 76, "TV"}},      {"dmb/dmb_dmb_sel.bmp", {199, 76, "TV"}},
      {"dmb/dmb_mute_on_sel.bmp", {198, 76, "소리 끔"}}, {"dmb/dmb_mute_off_nor.bmp", {198, 76, "소리"}},
      {"dmb/dmb_mute_off_sel.bmp", {198, 76, "소리"}}, {"dmb/dmb_scan_nor.bmp", {198, 76, "채널 검색"}},
      {"dmb/dmb_scan_sel.bmp", {198, 76, "채널 검색"}}, {"dmb/nip_back_nor.bmp", {104, 50, "크게"}},
      {"dmb/nip_back_sel.bmp", {104, 50, "크게"}},   {"dmb/nip_close_nor.bmp", {104, 50, "닫기"}},
      {"dmb/nip_close_sel.bmp", {104, 50, "닫기"}},  {"dmb/video_option_next_nor.bmp", {52, 43, ">"}},
      {"dmb/video_option_next_sel.bmp", {52, 43, ">"}}, {"dmb/video_option_pre_nor.bmp", {52, 43, "<"}},
      {"dmb/video_option_pre_sel.bmp", {52, 43, "<"}}, {"dmb/nip_dab_nor.bmp", {88, 77, "라디오"}},
      {"dmb/nip_dab_sel.bmp", {88, 77, "라디오"}},   {"dmb/nip_dmb_nor.bmp", {88, 77, "TV"}},
      {"dmb/nip_dmb_sel.bmp", {88, 77, "TV"}},       {"dmb/nip_icon_dmb_dab.bmp", {198, 50, ""}},
      {"dmb/nip_mute_nor.bmp", {88, 76, "소리 끔"}},  {"dmb/nip_mute_sel.bmp", {88, 76, "소리 끔"}},
      {"dmb/nip_volum_nor.bmp", {88, 76, "소리"}},   {"dmb/nip_volum_sel.bmp", {88, 76, "소리"}},
      {"dmb/nip_voldn_nor.bmp", {58, 77, "-"}},      {"dmb/nip_voldn_sel.bmp", {58, 77, "-"}},
      {"dmb/nip_volup_nor.bmp", {58, 77, "+"}},      {"dmb/nip_volup_sel.bmp", {58, 77, "+"}},
  };
  return faces;
}

const Face* Find(const std::string& folder, const std::string& name) {
  auto it = Faces().find(folder + "/" + name);
  return it == Faces().end() ? nullptr : &it->second;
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

// Indicators: frames side by side, each w / frames wide.
void Indicators(HDC dc, int w, int h, const std::string& name) {
  Fill(dc, 0, 0, w, h, SKIN_KEY_COLOUR);
  const COLORREF on = RGB(49, 226, 145), off = RGB(80, 86, 96);
  if (name == "icon_ind_antena.bmp") {
    for (int level = 0; level < 7; ++level) {
      const int x0 = level * 23;
      Fill(dc, x0 + 2, 3, 2, 20, RGB(200, 205, 210));  // the mast
      for (int bar = 0; bar < 6; ++bar) {
        const int bh = 3 + bar * 3;
        Fill(dc, x0 + 5 + bar * 3, 23 - bh, 2, bh, bar < level ? on : off);
      }
    }
    return;
  }
  for (int frame = 0; frame < 2; ++frame) {
    const int x0 = frame * 23;
    const bool lit = name == "icon_ind_mute.bmp" ? frame == 1 : frame == 0;
    const COLORREF c = lit ? RGB(220, 226, 232) : off;
    if (name == "icon_ind_sd.bmp") {
      Fill(dc, x0 + 5, 4, 13, 18, c);
      Fill(dc, x0 + 5, 4, 5, 4, SKIN_KEY_COLOUR);
    } else if (name == "icon_ind_usb.bmp") {
      Fill(dc, x0 + 10, 3, 3, 19, c);
      Fill(dc, x0 + 6, 8, 11, 3, c);
      Fill(dc, x0 + 8, 20, 7, 3, c);
    } else {  // the speaker, with sound waves when lit
      Fill(dc, x0 + 3, 9, 5, 7, c);
      for (int i = 0; i < 5; ++i) Fill(dc, x0 + 8 + i, 9 - i, 1, 7 + 2 * i, c);
      if (lit)
        for (int wv = 0; wv < 2; ++wv) Fill(dc, x0 + 16 + wv * 3, 8 - wv * 2, 1, 9 + wv * 4, on);
      else
        for (int i = 0; i < 6; ++i) Fill(dc, x0 + 15 + i, 9 + i, 2, 1, RGB(226, 80, 80));
    }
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
  if (name.rfind("icon_ind_", 0) == 0) {
    Indicators(dc, w, h, name);
    return true;
  }
  if (name == "nip_icon_dmb_dab.bmp") {
    KindMark(dc, w, h);
    return true;
  }
  // A button: a panel with a rim, lit green when pressed; keyed corners for the small ones.
  const bool pressed = name.find("_sel") != std::string::npos;
  // Every button keeps the key colour in its corners, as the skin's buttons do.
  Fill(dc, 0, 0, w, h, SKIN_KEY_COLOUR);
  const COLORREF top = pressed ? RGB(60, 200, 140) : RGB(58, 66, 80), bottom = pressed ? RGB(20, 120, 80) : RGB(26, 30, 38);
  HBRUSH brush = CreateSolidBrush(RGB((GetRValue(top) + GetRValue(bottom)) / 2, (GetGValue(top) + GetGValue(bottom)) / 2,
                                      (GetBValue(top) + GetBValue(bottom)) / 2));
  HPEN pen = CreatePen(PS_SOLID, 1, pressed ? RGB(200, 255, 220) : RGB(96, 106, 120));
  HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
  RoundRect(dc, 0, 0, w, h, 12, 12);
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(brush);
  DeleteObject(pen);
  Gradient(dc, RECT{4, 3, w - 4, h / 2}, top, RGB((GetRValue(top) + GetRValue(bottom)) / 2, (GetGValue(top) + GetGValue(bottom)) / 2,
                                                   (GetBValue(top) + GetBValue(bottom)) / 2));
  const int textHeight = std::max(14, std::min(24, h / 3));
  Text(dc, f->caption, RECT{0, 0, w, h}, textHeight, pressed ? RGB(255, 255, 255) : RGB(230, 236, 240));
  return true;
}

}  // namespace skingen
