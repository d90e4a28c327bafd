// A dialog on the screen against its template: each control at the rectangle
// its dialog units map to, and each text shown whole inside its control.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/devroot.h"
#include "screen_check.h"
#include "user/resources.h"
#include "windows.h"

namespace hutest {

// "" when every item of template `id` stands where the template places it in
// `dlg`, except the ids in `moved` (placed by the program itself); an icon
// static keeps its place and takes its icon's size.
inline std::string TemplatePlacement(HWND dlg, UINT id, const std::vector<int>& moved = {}) {
  platform::user::DialogTemplate t;
  if (!platform::user::FindDialogTemplate(id, &t)) return "no template " + std::to_string(id);
  std::string out;
  for (const auto& item : t.items) {
    if (std::find(moved.begin(), moved.end(), int(item.id)) != moved.end()) continue;
    HWND c = GetDlgItem(dlg, int(item.id));
    if (!c) {
      out += " item " + std::to_string(item.id) + " missing;";
      continue;
    }
    RECT want{item.x, item.y, item.x + item.cx, item.y + item.cy};
    MapDialogRect(dlg, &want);
    RECT got{};
    GetWindowRect(c, &got);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&got), 2);
    bool icon = (item.style & SS_TYPEMASK) == SS_ICON && platform::ToUtf8(item.cls) == "static";
    bool same = got.left == want.left && got.top == want.top &&
                (icon || (got.right == want.right && got.bottom == want.bottom));
    if (!same) out += " item " + std::to_string(item.id) + " at " + Describe(got) + " not " + Describe(want) + ";";
  }
  return out;
}

// The size of the ink `text` leaves drawn in `font` and colour `ink` on
// `back`, with room all round: the whole text, as no control clips it.
inline SIZE UnclippedInk(HFONT font, const std::u16string& text, uint32_t ink, uint32_t back) {
  auto colour = [](uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); };
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, font);
  RECT need{0, 0, 2000, 0};
  DrawTextW(dc, text.c_str(), int(text.size()), &need, DT_CALCRECT | DT_NOPREFIX);
  const int pad = 16, w = int(need.right) + 2 * pad, h = int(need.bottom) + 2 * pad;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  SIZE out{0, 0};
  if (bmp && bits) {
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    RECT all{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(colour(back));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour(ink));
    RECT at{pad, pad, w - pad, h - pad};
    DrawTextW(dc, text.c_str(), int(text.size()), &at, DT_LEFT | DT_TOP | DT_NOPREFIX);
    Picture p;
    p.width = w, p.height = h;
    p.pixels.assign(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + size_t(w) * size_t(h));
    RECT got = InkBounds(p, all, [&](uint32_t v) { return Near(v, ink, 48); });
    out = {got.right - got.left, got.bottom - got.top};
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
  }
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  return out;
}

// "" when the text of control `ctl` shows whole on `screen` in ink of colour
// `ink`: inside the control's rectangle (less `inset` for a frame), and, unless
// it wraps to lines of its own there, with all the ink it leaves unclipped, so
// no edge of the control cut it and no word went to a line the control cannot show.
inline std::string TextShownWhole(const Picture& screen, HWND ctl, uint32_t ink, int inset = 0) {
  WCHAR text[256] = {};
  GetWindowTextW(ctl, text, 256);
  std::u16string s(text);
  RECT r{};
  GetWindowRect(ctl, &r);
  InflateRect(&r, -inset, -inset);
  if (r.right <= r.left || r.bottom <= r.top) return platform::ToUtf8(s) + ": no room in " + Describe(r);
  auto font = reinterpret_cast<HFONT>(SendMessageW(ctl, WM_GETFONT, 0, 0));
  if (!font) font = platform::user::ControlFont();
  HDC dc = GetDC(ctl);
  HGDIOBJ old = SelectObject(dc, font);
  RECT lines{0, 0, r.right - r.left, 0}, own{0, 0, 4000, 0};
  DrawTextW(dc, s.c_str(), int(s.size()), &lines, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  DrawTextW(dc, s.c_str(), int(s.size()), &own, DT_CALCRECT | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(ctl, dc);
  // A text that wraps needs the height of all its lines.
  bool wraps = lines.bottom > own.bottom;
  if (wraps && lines.bottom > r.bottom - r.top)
    return platform::ToUtf8(s) + ": wraps to " + std::to_string(lines.bottom) + " pixels in " +
           std::to_string(r.bottom - r.top);
  std::string whole = TextWhole(screen, r, ink);
  if (wraps) return whole.empty() ? "" : platform::ToUtf8(s) + ": " + whole;
  // Ink on an edge row or column is no cut when all the text's ink shows: its
  // glyphs may end on the control's last row.
  RECT shown = InkBounds(screen, r, [&](uint32_t v) { return Near(v, ink, 48); });
  SIZE full = UnclippedInk(font, s, ink, screen.At(r.left, r.top));
  if (shown.right - shown.left >= full.cx && shown.bottom - shown.top >= full.cy) return "";
  if (whole.empty()) whole = "ink " + Describe(shown) + " smaller than its own " + std::to_string(full.cx) + "x" +
                             std::to_string(full.cy);
  return platform::ToUtf8(s) + ": " + whole;
}

// "" when control `id` of `dlg` stands at `want` (pixels of the dialog's
// client area), as a program that places it itself gives it.
inline std::string PlacedAt(HWND dlg, int id, RECT want) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return " item " + std::to_string(id) + " missing;";
  RECT got{};
  GetWindowRect(c, &got);
  MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&got), 2);
  if (EqualRect(&got, &want)) return "";
  return " item " + std::to_string(id) + " at " + Describe(got) + " not " + Describe(want) + ";";
}

// "" when each shown control of template `id` in `dlg` that has a text shows
// it whole (TextShownWhole), black or, when disabled, grey, inside the frame
// its kind draws; picture statics and the ids in `skip` are left out.
inline std::string TextsShownWhole(const Picture& screen, HWND dlg, UINT id, const std::vector<int>& skip = {}) {
  platform::user::DialogTemplate t;
  if (!platform::user::FindDialogTemplate(id, &t)) return "no template " + std::to_string(id);
  std::string out;
  for (const auto& item : t.items) {
    if (std::find(skip.begin(), skip.end(), int(item.id)) != skip.end()) continue;
    HWND c = GetDlgItem(dlg, int(item.id));
    if (!c || !IsWindowVisible(c) || GetWindowTextLengthW(c) == 0) continue;
    LONG style = GetWindowLongW(c, GWL_STYLE), ex = GetWindowLongW(c, GWL_EXSTYLE);
    // A picture static's text names its resource ("#131"); it shows no text.
    DWORD kind = DWORD(style) & SS_TYPEMASK;
    if (platform::ToUtf8(item.cls) == "static" && (kind == SS_BITMAP || kind == SS_ICON)) continue;
    int inset = 0;
    if (platform::ToUtf8(item.cls) == "button") {
      DWORD kind = DWORD(style) & BS_TYPEMASK;
      if (kind == BS_PUSHBUTTON) inset = 2;
      if (kind == BS_DEFPUSHBUTTON) inset = 3;  // and the default button's black line
    }
    if (style & WS_BORDER) inset += 1;
    if (ex & WS_EX_CLIENTEDGE) inset += 2;
    std::string one = TextShownWhole(screen, c, IsWindowEnabled(c) ? 0x000000 : 0x808080, inset);
    if (!one.empty()) out += " item " + std::to_string(item.id) + " " + one + ";";
  }
  return out;
}

}  // namespace hutest
