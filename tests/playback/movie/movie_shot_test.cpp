// A movie in the key-colour hole with a SubRip line drawn over it, as a PNG.
#include "gdi/screen.h"
#include "movie_fixture.h"

namespace {

using movietest::MovieTest;

// White pixels in the lower part of the video rectangle, where captions sit.
int WhiteInCaptionBand() {
  auto plane = platform::gdi::VideoPlane();
  std::lock_guard<std::mutex> l(plane->mutex);
  int n = 0;
  for (int y = 253; y < 333; ++y)
    for (int x = 94; x < 464; ++x) n += (plane->pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF) == 0xFFFFFF;
  return n;
}

TEST_F(MovieTest, ASubRipLineIsDrawnOverTheVideo) {
  WriteHostFile("Media/movie.srt", "1\r\n00:00:00,000 --> 00:00:03,000\r\nHELLO CAPTION\r\n");
  ASSERT_TRUE(g_MoviePlayCtl.Play(CString(Put("movie.mp4").c_str())));
  Run(700);
  int without = WhiteInCaptionBand();
  g_MoviePlayCtl.ShowCaption(1);
  Run(700);
  int with = WhiteInCaptionBand();
  EXPECT_GT(with, without + 50);

  auto layer = platform::gdi::CreateSurface(800, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x)
      layer->pixels[size_t(y) * 800 + size_t(x)] =
          (x >= 94 && x < 464 && y >= 73 && y < 333) ? platform::gdi::PixelFromColor(RGB(16, 0, 16)) : 0x404040;
  auto screen = platform::gdi::ComposeScreen({{RECT{0, 0, 800, 480}, layer}});
  std::string shots = hutest::BinaryDir() + "/tests/movie-shots";
  hutest::RunCommand("mkdir -p '" + shots + "'");
  EXPECT_TRUE(platform::gdi::WritePng(*screen, shots + "/movie_caption.png"));
}

}  // namespace
