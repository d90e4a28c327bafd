// A movie made by ffmpeg playing through the real player, seen on the composed
// screen in the default skin: the picture fills the key-colour hole of each
// layout, and the skin around the hole stays as the window drew it.
#include <unistd.h>

#include <functional>

#include "movie_mode_fixture.h"
#include "screen_check.h"

namespace {

using movietest::MovieTest;

class MovieHoleTest : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
    ASSERT_EQ(g_Skin.LoadImages(1), 1);
    InsertCard();
    g_MovieController.m_nState = 4;
  }
  void TearDown() override {
    g_Skin.FreeImages();
    MovieTest::TearDown();
  }
  // Starts the movie from the list and waits until the hole is open.
  void StartMovie(const std::string& made = "") {
    if (made.empty()) PutMovie("SDMMC DISK/Movies/a.avi", 20);
    else hutest::RunCommand("mkdir -p '" + HostPath("SDMMC DISK/Movies") + "' && cp '" + made + "' '" +
                            HostPath("SDMMC DISK/Movies/a.avi") + "'");
    Browse(Device("SDMMC DISK/Movies"));
    Advance(1100);
    g_MovieController.OnMessage(WM_MOVIE_FILE_ENTRY, 0, 0);
    Advance(20);
    ASSERT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
    ASSERT_TRUE(PumpUntil([] { return g_MovieController.m_bVideoHidden == 0; }));
    Advance(300);
    ASSERT_EQ(g_MovieWnd.m_animation.GetMode(), ANIM_MODE_VIDEO);
  }
  // The stand-in frame paints its own face after a move, over the view; the
  // shell's frame paints nothing, so the view is drawn again as it shows there.
  void RepaintOverFrame() {
    g_MovieView.Redraw();
    Pump();
  }
  // The screen as shown, the screen as the windows drew it (the hole in a
  // colour of its own), and the video plane, taken at one moment.
  struct Shot {
    platform::gdi::SurfacePtr shown, drawn;
    std::vector<uint32_t> plane;
    uint32_t At(const platform::gdi::SurfacePtr& s, int x, int y) const {
      return s->pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF;
    }
  };
  static Shot Take() {
    Shot s;
    auto plane = platform::gdi::VideoPlane();
    {
      std::lock_guard<std::mutex> l(plane->mutex);
      s.plane = plane->pixels;
    }
    platform::gdi::ScreenSources sources;
    sources.plane = s.plane.data();
    sources.key = g_ShellManager.GetKeyColor();
    s.shown = platform::gdi::ComposeScreen(platform::user::ScreenLayers(), sources);
    platform::gdi::ScreenSources plain;
    plain.key = RGB(1, 2, 3);
    s.drawn = platform::gdi::ComposeScreen(platform::user::ScreenLayers(), plain);
    return s;
  }
  // Inside the hole every sampled point is the movie's picture; just outside
  // it the windows' own pixels, not the key colour.
  static void ExpectHole(const Shot& s, RECT hole) {
    const uint32_t key = platform::gdi::PixelFromColor(g_ShellManager.GetKeyColor()) & 0xFFFFFF;
    int lit = 0, samples = 0;
    for (int y = int(hole.top); y < hole.bottom; y += 7)
      for (int x = int(hole.left); x < hole.right; x += 7) {
        ++samples;
        ASSERT_EQ(s.At(s.shown, x, y), s.plane[size_t(y) * 800 + size_t(x)] & 0xFFFFFF) << x << "," << y;
        ASSERT_EQ(s.At(s.drawn, x, y), key) << x << "," << y;
        lit += (s.plane[size_t(y) * 800 + size_t(x)] & 0xFFFFFF) != 0;
      }
    EXPECT_GT(lit, samples * 3 / 4);  // the picture, not a dark plane
    // The four corners of the hole, and the pixels beside them outside it.
    const POINT in[] = {{hole.left, hole.top}, {hole.right - 1, hole.top}, {hole.left, hole.bottom - 1},
                        {hole.right - 1, hole.bottom - 1}};
    for (POINT p : in) EXPECT_EQ(s.At(s.drawn, int(p.x), int(p.y)), key) << p.x << "," << p.y;
    const POINT out[] = {{hole.left - 1, hole.top}, {hole.right, hole.top}, {hole.left, hole.top - 1},
                         {hole.left, hole.bottom}, {hole.right, hole.bottom - 1}};
    for (POINT p : out) {
      if (p.x < 0 || p.y < 0 || p.x >= 800 || p.y >= 480) continue;
      EXPECT_NE(s.At(s.drawn, int(p.x), int(p.y)), key) << p.x << "," << p.y;
      EXPECT_EQ(s.At(s.shown, int(p.x), int(p.y)), s.At(s.drawn, int(p.x), int(p.y))) << p.x << "," << p.y;
    }
  }
  // The plane holds the picture at the renderer's rectangle and nothing else.
  static void ExpectPlaneAt(const Shot& s, RECT r) {
    auto px = [&](int x, int y) { return s.plane[size_t(y) * 800 + size_t(x)] & 0xFFFFFF; };
    int x0 = 800, y0 = 480, x1 = -1, y1 = -1;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 800; ++x)
        if (px(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    EXPECT_EQ((std::vector<int>{x0, y0, x1 + 1, y1 + 1}),
              (std::vector<int>{int(r.left), int(r.top), int(r.right), int(r.bottom)}));
  }
};

TEST_F(MovieHoleTest, TheMovieShowsInTheHoleOfEachLayoutAndTheSkinAroundIt) {
  ASSERT_TRUE(PlayerPlays()) << "the movie player builds no graph (gstreamer1.0-plugins-good, -bad, -libav)";
  StartMovie();
  Advance(500);
  {
    SCOPED_TRACE("main");
    Shot s = Take();
    ExpectPlaneAt(s, RECT{94, 73, 464, 333});
    ExpectHole(s, RECT{94, 73, 464, 333});
    // The rest of the main layout: the list and the buttons, in the skin.
    EXPECT_NE(s.At(s.drawn, 600, 200), s.At(s.drawn, 300, 200));
  }
  {
    SCOPED_TRACE("half");
    g_ScenarioController.MovieShowPipView();
    g_ScenarioController.MovieSetRenderPip();
    Advance(500);
    RepaintOverFrame();
    Shot s = Take();
    ExpectPlaneAt(s, RECT{408, 107, 796, 383});
    ExpectHole(s, RECT{408, 107, 796, 383});
  }
  {
    SCOPED_TRACE("full");
    g_ScenarioController.MovieShowFullView();
    g_ScenarioController.MovieSetRenderFull();
    Advance(500);
    RepaintOverFrame();
    Shot s = Take();
    ExpectPlaneAt(s, RECT{0, 0, 800, 480});
    ExpectHole(s, RECT{0, 0, 800, 480});
  }
}

// A plain dark picture, so the only white on the plane is a caption's.
std::string DarkMovie() {
  std::string path = hutest::BinaryDir() + "/tests/movie-media/20-dark.avi";
  if (access(path.c_str(), R_OK) == 0) return path;
  hutest::RunCommand("mkdir -p '" + hutest::BinaryDir() + "/tests/movie-media'");
  std::string tmp = path + "." + std::to_string(getpid()) + ".avi";
  hutest::RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0x203050:size=320x240:rate=25:duration=20"
                     " -f lavfi -i sine=frequency=500:duration=20 -c:v mpeg4 -vtag XVID -c:a libmp3lame -shortest '" +
                     tmp + "' && mv '" + tmp + "' '" + path + "'");
  return path;
}

int WhiteIn(const platform::gdi::SurfacePtr& s, RECT r) {
  int n = 0;
  for (int y = int(r.top); y < r.bottom; ++y)
    for (int x = int(r.left); x < r.right; ++x) n += hutest::Near(s->pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF, 0xFFFFFF, 24);
  return n;
}

// A cue of the caption file beside the movie shows at the foot of the picture
// in the main, half and full-screen layouts, and leaves with the movie.
TEST_F(MovieHoleTest, ACaptionFileCueShowsAtTheFootOfThePictureInEveryLayout) {
  ASSERT_TRUE(PlayerPlays()) << "the movie player builds no graph (gstreamer1.0-plugins-good, -bad, -libav)";
  WriteHostFile("SDMMC DISK/Movies/a.srt", "1\r\n00:00:00,500 --> 00:00:20,000\r\nHELLO CAPTION\r\n");
  StartMovie(DarkMovie());
  struct Layout {
    const char* name;
    std::function<void()> enter;
    RECT video;
  };
  const Layout layouts[] = {
      {"main", [] {}, RECT{94, 73, 464, 333}},
      {"half", [] { g_ScenarioController.MovieShowPipView(); g_ScenarioController.MovieSetRenderPip(); },
       RECT{408, 107, 796, 383}},
      {"full", [] { g_ScenarioController.MovieShowFullView(); g_ScenarioController.MovieSetRenderFull(); },
       RECT{0, 0, 800, 480}},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    l.enter();
    Advance(300);
    RepaintOverFrame();
    // The lines sit in the lowest 60 pixels of the picture, and nothing white above them.
    const RECT foot{l.video.left, l.video.bottom - 60, l.video.right, l.video.bottom};
    const RECT above{l.video.left, l.video.top, l.video.right, l.video.bottom - 60};
    Shot s;
    ASSERT_TRUE(PumpUntil([&] {
      s = Take();
      return WhiteIn(s.shown, foot) > 150;
    })) << "white pixels at the foot: " << WhiteIn(s.shown, foot);
    EXPECT_EQ(WhiteIn(s.shown, above), 0);
  }
  g_MovieController.StopAndSaveTime();
  Advance(300);
  Shot s = Take();
  EXPECT_EQ(WhiteIn(s.shown, RECT{0, 0, 800, 480}), 0) << "a cue left after the movie stopped";
}

}  // namespace
