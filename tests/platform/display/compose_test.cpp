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

  // Without a plane of any process the video layer is off: its holes are black.
  sources.plane = nullptr;
  out = ComposeScreen({{RECT{50, 50, 150, 150}, top}}, sources);
  EXPECT_EQ(out->pixels[50 * 800 + 50], 0u);
}

// The display keys at 16 bits a pixel: the skin's RGB(255, 0, 255) is the
// shell's key colour RGB(248, 0, 248) there, a colour one step off is not, and
// the skin's colour stays a hole under a renderer's other key.
TEST(SharedScreenCompose, TheKeyMatchesAtTheDisplaysDepth) {
  std::vector<uint32_t> plane(800 * 480, 0xABCDEF);
  struct Case {
    COLORREF key;
    uint32_t pixel;
    bool hole;
  } cases[] = {{RGB(248, 0, 248), 0xFF00FF, true},  {RGB(255, 0, 255), 0xF800F8, true},
               {RGB(255, 0, 255), 0xFF00FF, true},  {RGB(248, 0, 248), 0xF004F8, false},
               {RGB(16, 0, 16), 0x130213, true},    {RGB(16, 0, 16), 0x180018, false},
               {RGB(16, 0, 16), 0xFF00FF, true},    {RGB(0, 0, 200), 0xFA01FC, true}};
  for (const Case& c : cases) {
    SurfacePtr layer = CreateSurface(10, 10);
    std::fill(layer->pixels.begin(), layer->pixels.end(), c.pixel);
    ScreenSources sources;
    sources.plane = plane.data();
    sources.key = c.key;
    SurfacePtr out = ComposeScreen({{RECT{0, 0, 10, 10}, layer}}, sources);
    EXPECT_EQ(out->pixels[5 * 800 + 5], c.hole ? 0xABCDEFu : c.pixel) << std::hex << c.key << " " << c.pixel;
  }
}

}  // namespace
