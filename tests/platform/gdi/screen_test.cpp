// The composed screen: stacking, the video plane in key-coloured holes, PNG screenshots.
#include "gdi_fixture.h"

using namespace platform::gdi;

namespace {

class ScreenTest : public hutest::DeviceTest {};

TEST_F(ScreenTest, ScreenshotShowsStackedWindowsAndThePlaneInsideTheKeyHole) {
  SetVideoKeyColor(RGB(255, 0, 255));
  ResetVideoPlaneTestPattern();
  ClearDisplayDrawing();
  // A full-screen frame, a child drawn into it with a key-coloured hole, and a
  // popup above covering part of the hole.
  SurfacePtr frame = CreateSurface(800, 480), popup = CreateSurface(200, 100);
  HDC frameDc = CreateSurfaceDC(frame, {0, 0}, {{0, 0, 800, 480}});
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200)), key = CreateSolidBrush(RGB(255, 0, 255)),
         green = CreateSolidBrush(RGB(0, 160, 0));
  RECT all{0, 0, 800, 480};
  FillRect(frameDc, &all, blue);
  HDC childDc = CreateSurfaceDC(frame, {100, 100}, {{100, 100, 500, 400}});
  RECT childAll{0, 0, 400, 300};
  FillRect(childDc, &childAll, key);
  HDC popupDc = CreateSurfaceDC(popup, {0, 0}, {{0, 0, 200, 100}});
  RECT popupAll{0, 0, 200, 100};
  FillRect(popupDc, &popupAll, green);
  std::vector<ScreenLayer> layers = {{{0, 0, 800, 480}, frame}, {{400, 300, 600, 400}, popup}};
  std::string png = Root() + "/shot.png";
  SurfacePtr screen = ComposeScreen(layers);
  ASSERT_TRUE(WritePng(*screen, png));
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  ASSERT_TRUE(ReadPng(png, w, h, px));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 480);
  auto at = [&](int x, int y) { return px[size_t(y) * 800 + x]; };
  EXPECT_EQ(at(50, 50), 0x0000C8u) << "the frame";
  EXPECT_EQ(at(150, 150), 0u) << "the hole, black while no picture is on the plane";
  EXPECT_EQ(at(499, 250), 0u);
  EXPECT_EQ(at(450, 350), 0x00A000u) << "the popup above the hole";
  EXPECT_EQ(at(550, 350), 0x00A000u);
  EXPECT_EQ(at(550, 420), 0x0000C8u);
  // The plane follows the key colour.
  SetVideoKeyColor(RGB(0, 0, 200));
  screen = ComposeScreen(layers);
  EXPECT_EQ(screen->pixels[50 * 800 + 50], 0u);
  EXPECT_EQ(screen->pixels[150 * 800 + 150], 0u) << "the skin's transparent colour stays a hole";
  SetVideoKeyColor(RGB(255, 0, 255));
  // A player's picture replaces the pattern; the display DC draws above all.
  std::vector<uint32_t> picture(4, 0x123456);
  SetVideoPlanePicture(picture.data(), 2, 2);
  HDC display = CreateDC(u"DISPLAY", nullptr, nullptr, nullptr);
  RECT spot{0, 0, 10, 10};
  FillRect(display, &spot, green);
  screen = ComposeScreen(layers);
  EXPECT_EQ(screen->pixels[150 * 800 + 150], 0x123456u);
  EXPECT_EQ(screen->pixels[5 * 800 + 5], 0x00A000u);
  EXPECT_EQ(screen->pixels[20 * 800 + 20], 0x0000C8u);
  ClearDisplayDrawing();
  ResetVideoPlaneTestPattern();
  for (HDC dc : {frameDc, childDc, popupDc, display}) DeleteDC(dc);
  for (HBRUSH b : {blue, key, green}) DeleteObject(b);
}

}  // namespace
