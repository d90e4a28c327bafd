// Small BMP fixtures for skin tests, written into the test's device root.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "afxwin.h"
#include "device_test.h"
#include "framework/skin.h"
#include "gdi_fixture.h"

namespace hutest {

// A 24-bit bottom-up BMP whose pixel (x, y) is colour(x, y).
inline std::string MakeBmp24(int w, int h, const std::function<COLORREF(int, int)>& colour) {
  int stride = (w * 3 + 3) & ~3;
  uint32_t dataSize = uint32_t(stride * h);
  std::string out(54 + dataSize, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  out[26] = 1;
  out[28] = 24;
  put32(34, dataSize);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF c = colour(x, y);
      size_t at = 54 + size_t(h - 1 - y) * stride + size_t(x) * 3;
      out[at] = char(GetBValue(c));
      out[at + 1] = char(GetGValue(c));
      out[at + 2] = char(GetRValue(c));
    }
  return out;
}

inline std::string SolidBmp(int w, int h, COLORREF c) {
  return MakeBmp24(w, h, [c](int, int) { return c; });
}

class SkinTest : public DeviceTest {
 protected:
  // Writes a skin picture at a path below the images folder ("Common\\BALL.bmp").
  void WriteSkinFile(const std::string& path, const std::string& bytes) {
    std::string rel = "ResidentFlash/System/Images/" + path;
    for (char& ch : rel)
      if (ch == '\\') ch = '/';
    WriteHostFile(rel, bytes);
  }
  void TearDown() override {
    m_skin.FreeImages();
    DeviceTest::TearDown();
  }
  CUL2DSkin m_skin;
};

}  // namespace hutest
