// A movie in the key-colour hole with a SubRip line drawn over it, as a PNG.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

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
  ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(Put("movie.mp4").c_str())));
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

namespace {

using movietest::MovieTest;

const char kPattern[] =
    "-f lavfi -i testsrc=size=370x260:rate=25:duration=15 -f lavfi -i sine=frequency=500:duration=15 "
    "-c:v libx264 -pix_fmt yuv420p -crf 18 -c:a aac -shortest";

class MovieFrameTest : public MovieTest {
 protected:
  // The video area of the composed screen (a key-coloured hole at the player's
  // rectangle over a grey window), as a PNG.
  std::string ShootVideoArea(const std::string& name) {
    auto layer = platform::gdi::CreateSurface(800, 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 800; ++x)
        layer->pixels[size_t(y) * 800 + size_t(x)] =
            (x >= 94 && x < 464 && y >= 73 && y < 333) ? platform::gdi::PixelFromColor(RGB(16, 0, 16)) : 0x404040;
    auto screen = platform::gdi::ComposeScreen({{RECT{0, 0, 800, 480}, layer}});
    auto area = platform::gdi::CreateSurface(370, 260);
    for (int y = 0; y < 260; ++y)
      for (int x = 0; x < 370; ++x)
        area->pixels[size_t(y) * 370 + size_t(x)] = screen->pixels[size_t(y + 73) * 800 + size_t(x + 94)];
    std::string path = Root() + "/" + name;
    EXPECT_TRUE(platform::gdi::WritePng(*area, path));
    return path;
  }
  // ffmpeg's own decoding of frame `n`.
  std::string FfmpegFrame(const std::string& movie, int n) {
    std::string path = Root() + "/ffmpeg-" + std::to_string(n) + ".png";
    EXPECT_EQ(hutest::RunCommand("ffmpeg -nostdin -loglevel error -y -i '" + movie + "' -vf 'select=eq(n\\," +
                                 std::to_string(n) + ")' -frames:v 1 '" + path + "'"),
              0);
    return path;
  }
  // ImageMagick's PSNR of two pictures, in dB.
  static double Psnr(const std::string& a, const std::string& b) {
    std::string out;
    hutest::RunCommand("compare -metric PSNR '" + a + "' '" + b + "' null: 2>&1", &out);
    return out.rfind("inf", 0) == 0 ? 99.0 : std::atof(out.c_str());
  }
  // The best match among ffmpeg's frames within one frame of the player's position.
  double BestAround(const std::string& shot, const std::string& movie, double seconds) {
    int n = int(seconds * 25);
    double best = 0;
    for (int k = std::max(0, n - 1); k <= n + 1; ++k) best = std::max(best, Psnr(shot, FfmpegFrame(movie, k)));
    return best;
  }
  static double Position() {
    double s = 0;
    g_MovieFilterControl.GetCurrentPosition(&s);
    return s;
  }
};

// The movie has the video area's size, so nothing is scaled and only the two
// colour conversions differ (about 45 dB here); the bound leaves 10 dB for
// that, and a frame a second away (the pattern's gradient has moved, about
// 15 dB) falls far below it.
constexpr double kSameFrameDb = 35.0;

TEST_F(MovieFrameTest, TheVideoAreaMatchesFfmpegsFrameAlsoAfterASeekWhilePaused) {
  std::string host = dshowtest::Made("pattern370.mp4", kPattern);
  std::u16string movie = PutMade("pattern370.mp4", kPattern);
  ASSERT_TRUE(playertest::PlayOpened(g_MoviePlayCtl, CString(movie.c_str())));
  Run(2000);
  g_MoviePlayCtl.Pause();
  Run(100);
  double at = Position();
  std::string shot = ShootVideoArea("at2.png");
  double same = BestAround(shot, host, at);
  double away = Psnr(shot, FfmpegFrame(host, int(at * 25) + 25));
  std::fprintf(stderr, "at %.3f s: %.2f dB against its frame, %.2f dB a second away\n", at, same, away);
  EXPECT_GE(same, kSameFrameDb);
  EXPECT_LT(away, kSameFrameDb - 10);

  // A seek to 12 s while paused draws the frame there and stays paused.
  std::atomic<int> done{-1};
  std::thread t([&] { done = g_MoviePlayCtl.Seek(12); });
  for (int i = 0; i < 1000 && done < 0; ++i) {
    platform::clock::Advance(10);
    std::this_thread::yield();
  }
  t.join();
  ASSERT_EQ(done, TRUE);
  Run(100);
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 2);
  at = Position();
  EXPECT_NEAR(at, 12.0, 0.2);
  shot = ShootVideoArea("at12.png");
  same = BestAround(shot, host, at);
  away = Psnr(shot, FfmpegFrame(host, 2 * 25));
  std::fprintf(stderr, "after the seek, at %.3f s: %.2f dB against its frame, %.2f dB against 2 s\n", at, same, away);
  EXPECT_GE(same, kSameFrameDb);
  EXPECT_LT(away, kSameFrameDb - 10);
}

}  // namespace
