// A 24-bit uncompressed BMP in memory, for the pictures tests and benchmarks
// put in a device root. Header-only: the benchmarks include it too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace hutest {

// Each pixel is pixel(x, row) as 0xRRGGBB; row 0 is the file's first row, the
// bottom of the picture.
template <class Pixel>
std::string Bmp24(int w, int h, Pixel pixel) {
  size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  std::string out(54 + stride * size_t(h), '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  out[0] = 'B', out[1] = 'M';
  put32(2, uint32_t(out.size())), put32(10, 54), put32(14, 40), put32(18, uint32_t(w)), put32(22, uint32_t(h));
  out[26] = 1, out[28] = 24;
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      uint32_t rgb = pixel(x, row);
      size_t at = 54 + size_t(row) * stride + size_t(x) * 3;
      out[at] = char(rgb & 0xFF), out[at + 1] = char((rgb >> 8) & 0xFF), out[at + 2] = char((rgb >> 16) & 0xFF);
    }
  return out;
}

inline uint32_t Rgb(unsigned long colorref) {  // a COLORREF (0x00BBGGRR) as 0xRRGGBB
  return uint32_t(((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF));
}

inline void WriteBmpFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace hutest
