// Where a text's ink lands: the text drawn with its face, height, weight and
// format into a scratch picture with room all round its rectangle, unclipped,
// so ink that a screen would cut off at the rectangle's edge is seen.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/devroot.h"
#include "windows.h"

namespace hutest {

struct TextInk {
  RECT ink{};        // in the rectangle's own coordinates; empty when nothing is drawn
  bool fits = true;  // no ink outside the rectangle
};

// `rect` is where the screen places the text; only its size matters here.
inline TextInk MeasureTextInk(const std::u16string& text, LPCWSTR face, int height, int weight, BYTE quality,
                              UINT format, RECT rect) {
  constexpr int kRoom = 120;
  int w = int(rect.right - rect.left), h = int(rect.bottom - rect.top);
  int cw = w + 2 * kRoom, ch = h + 2 * kRoom;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = cw;
  bi.bmiHeader.biHeight = -ch;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  auto* px = static_cast<uint32_t*>(bits);
  std::fill(px, px + size_t(cw) * size_t(ch), 0xFFFFFFu);
  HFONT font = CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, 1, 0, 2, quality, 0, face);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  RECT at{kRoom, kRoom, kRoom + w, kRoom + h};
  DrawTextW(dc, text.c_str(), int(text.size()), &at, format | DT_NOCLIP);
  TextInk out;
  RECT ink{cw, ch, 0, 0};
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      uint32_t v = px[size_t(y) * size_t(cw) + size_t(x)];
      // Ink a person sees: darker than the faint edge of antialiasing.
      if (((v >> 16) & 0xFF) < 0xA0 || ((v >> 8) & 0xFF) < 0xA0 || (v & 0xFF) < 0xA0) {
        ink.left = std::min<LONG>(ink.left, x), ink.top = std::min<LONG>(ink.top, y);
        ink.right = std::max<LONG>(ink.right, x + 1), ink.bottom = std::max<LONG>(ink.bottom, y + 1);
      }
    }
  if (ink.right > ink.left) {
    out.ink = RECT{ink.left - kRoom, ink.top - kRoom, ink.right - kRoom, ink.bottom - kRoom};
    out.fits = out.ink.left >= 0 && out.ink.top >= 0 && out.ink.right <= w && out.ink.bottom <= h;
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return out;
}

// One row of a fit table: where, the text, its face and height, the rectangle's size and the ink's.
inline std::string FitRow(const std::string& where, const std::u16string& text, LPCWSTR face, int height, RECT rect,
                          const TextInk& t) {
  char b[160];
  std::snprintf(b, sizeof b, "| %ld,%ld %ldx%ld | %s %d | ink %ldx%ld at %ld,%ld | %s |", long(rect.left),
                long(rect.top), long(rect.right - rect.left), long(rect.bottom - rect.top),
                platform::ToUtf8(std::u16string(face)).c_str(), height, long(t.ink.right - t.ink.left),
                long(t.ink.bottom - t.ink.top), long(t.ink.left), long(t.ink.top), t.fits ? "fits" : "CUT");
  return "| " + where + " | " + platform::ToUtf8(text) + " " + b;
}

}  // namespace hutest
