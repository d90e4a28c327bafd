// The screen of several processes: the plane of the process that shows video
// fills the key colour of every layer, and display-DC drawing lies on top.
#include <gtest/gtest.h>

#include "gdi/screen.h"

namespace {

using namespace platform::gdi;

TEST(SharedScreenCompose, PlaneUnderKeyColourAndDrawingOnTop) {
  SurfacePtr bottom = CreateSurface(800, 480);
  std::fill(bottom->pixels.begin(), bottom->pixels.end(), 0x0000FF);
  SurfacePtr top = CreateSurface(100, 100);
  std::fill(top->pixels.begin(), top->pixels.end(), 0x00FF00);
  top->pixels[0] = 0x102030;  // this layer's key colour: the plane shows through
  std::vector<uint32_t> plane(800 * 480, 0xABCDEF);
  const uint32_t untouched = 0xFE000000u;
  std::vector<uint32_t> drawing(800 * 480, untouched);
  drawing[479 * 800 + 799] = 0x111111;

  ScreenSources sources;
  sources.plane = plane.data();
  sources.key = RGB(0x10, 0x20, 0x30);
  sources.drawings.push_back(drawing.data());
  SurfacePtr out = ComposeScreen({{RECT{0, 0, 800, 480}, bottom}, {RECT{50, 50, 150, 150}, top}}, sources);
  EXPECT_EQ(out->pixels[50 * 800 + 50], 0xABCDEFu);   // key colour of the top layer
  EXPECT_EQ(out->pixels[60 * 800 + 60], 0x00FF00u);   // the top layer
  EXPECT_EQ(out->pixels[10 * 800 + 10], 0x0000FFu);   // the bottom layer
  EXPECT_EQ(out->pixels[479 * 800 + 799], 0x111111u); // drawing above all

  // Without a plane of any process, the test pattern shows.
  sources.plane = nullptr;
  out = ComposeScreen({{RECT{50, 50, 150, 150}, top}}, sources);
  EXPECT_EQ(out->pixels[50 * 800 + 50], TestPatternPixel(50, 50));
}

}  // namespace
