// What a person sees on a composed screen: regions of pixels, ink of a colour
// inside a rectangle, and pixels of the skin's key colour that should never
// reach the screen. Pixels are 0x00RRGGBB, rows top-down.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/types.h"

namespace hutest {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF; }
  bool Empty() const { return width <= 0 || height <= 0; }
};

inline RECT Box(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

inline bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int sh = 0; sh <= 16; sh += 8)
    if (std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)) > tolerance) return false;
  return true;
}

// Pixels inside `r` (clipped to the picture) within `tolerance` of `rgb` in every channel.
inline int CountNear(const Picture& p, RECT r, uint32_t rgb, int tolerance = 24) {
  int n = 0;
  for (int y = std::max<int>(0, r.top); y < std::min<int>(p.height, r.bottom); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min<int>(p.width, r.right); ++x) n += Near(p.At(x, y), rgb, tolerance);
  return n;
}

// The smallest rectangle holding every pixel of `r` that `ink` accepts; empty when none does.
template <class F>
RECT InkBounds(const Picture& p, RECT r, F ink) {
  RECT out{r.right, r.bottom, r.left, r.top};
  for (int y = std::max<int>(0, r.top); y < std::min<int>(p.height, r.bottom); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min<int>(p.width, r.right); ++x)
      if (ink(p.At(x, y))) {
        out.left = std::min<LONG>(out.left, x), out.top = std::min<LONG>(out.top, y);
        out.right = std::max<LONG>(out.right, x + 1), out.bottom = std::max<LONG>(out.bottom, y + 1);
      }
  if (out.right <= out.left) return RECT{0, 0, 0, 0};
  return out;
}

// Pixels that differ between two pictures of one size inside `r`.
inline int Differing(const Picture& a, const Picture& b, RECT r) {
  int n = 0;
  for (int y = std::max<int>(0, r.top); y < std::min({a.height, b.height, int(r.bottom)}); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min({a.width, b.width, int(r.right)}); ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

// The skin's transparent colour, which only a hole for the video may let through.
constexpr uint32_t kSkinKeyPixel = 0xFF00FF;

// "" when no pixel of the picture has the key colour; else how many, and the first few.
inline std::string KeyColourPixels(const Picture& p, uint32_t key = kSkinKeyPixel) {
  int n = 0;
  std::string where;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.At(x, y) == key && ++n <= 6) where += " " + std::to_string(x) + "," + std::to_string(y);
  return n ? std::to_string(n) + " key-colour pixels, at" + where : std::string();
}

inline std::string Describe(RECT r);

// "" when a text of colour `ink` shows inside `r` and is not cut by it: a text
// cut at an edge leaves its ink in the rectangle's outermost column or row.
inline std::string TextWhole(const Picture& p, RECT r, uint32_t ink, int tolerance = 48) {
  RECT left{r.left, r.top, r.left + 1, r.bottom}, right{r.right - 1, r.top, r.right, r.bottom};
  RECT top{r.left, r.top, r.right, r.top + 1}, bottom{r.left, r.bottom - 1, r.right, r.bottom};
  if (CountNear(p, r, ink, tolerance) <= 6) return "no text in " + Describe(r);
  for (auto [edge, name] : {std::pair{left, "left"}, {right, "right"}, {top, "top"}, {bottom, "bottom"}})
    if (CountNear(p, edge, ink, tolerance)) return std::string("the text is cut at the ") + name + " of " + Describe(r);
  return "";
}

inline std::string Describe(RECT r) {
  char b[64];
  std::snprintf(b, sizeof b, "%ld,%ld-%ld,%ld", long(r.left), long(r.top), long(r.right), long(r.bottom));
  return b;
}

}  // namespace hutest
