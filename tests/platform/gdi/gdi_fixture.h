// Memory DCs over 32-bit top-down DIB sections whose pixels a test reads directly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "device_test.h"
#include "gdi/gdi.h"
#include "gdi/screen.h"

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& o, const RECT& r) {
  return o << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace hutest {

// A top-down DIB section of `bpp` bits a pixel, selected into a memory DC of its own.
struct DibCanvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  void* pixels = nullptr;
  int width = 0, height = 0;
  DibCanvas(int w, int h, int bpp) : width(w), height(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = WORD(bpp);
    bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~DibCanvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  DibCanvas(const DibCanvas&) = delete;
  DibCanvas& operator=(const DibCanvas&) = delete;
};

// 24-bit pixels as 0x00RRGGBB, rows padded to four bytes.
struct Canvas24 : DibCanvas {
  uint8_t* bits;
  int stride;
  Canvas24(int w, int h) : DibCanvas(w, h, 24), bits(static_cast<uint8_t*>(pixels)), stride((w * 3 + 3) & ~3) {}
  uint32_t Get(int x, int y) const {
    const uint8_t* q = bits + y * stride + x * 3;
    return q[0] | (q[1] << 8) | (q[2] << 16);
  }
  void Put(int x, int y, uint32_t v) {
    uint8_t* q = bits + y * stride + x * 3;
    q[0] = uint8_t(v), q[1] = uint8_t(v >> 8), q[2] = uint8_t(v >> 16);
  }
};

struct Canvas32 : DibCanvas {
  uint32_t* bits;
  Canvas32(int w, int h, COLORREF fill = 0) : DibCanvas(w, h, 32), bits(static_cast<uint32_t*>(pixels)) { Fill(fill); }
  void Fill(COLORREF c) {
    for (int i = 0; i < width * height; ++i) bits[i] = platform::gdi::PixelFromColor(c);
  }
  COLORREF At(int x, int y) const { return platform::gdi::ColorFromPixel(bits[y * width + x] & 0xFFFFFF); }
  // Bounding box of pixels that differ from `background`; empty when none.
  RECT Ink(COLORREF background) const {
    RECT r{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y) != background) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    if (r.right <= r.left) r = {0, 0, 0, 0};
    return r;
  }
};

}  // namespace hutest
