// The movie screen on its real window: layouts, touches in virtual time, and
// the status it shows.
#include "movie_mode_fixture.h"
#include "screen_check.h"

namespace {

using movietest::InjectTouch;
using movietest::MovieTest;
using movietest::TouchKind;

// Helpers that look at the window and at the main window's queue separately, so a test can check
// what was painted or posted before the controller reacts to it.
class MovieScreenTest : public MovieTest {
 protected:
  // The window's own picture at a screen point, without the video plane.
  static COLORREF Drawn(int x, int y) {
    platform::gdi::ScreenSources plain;
    // A substitute key colour, so pixels painted in the shell's own key colour come back as that
    // colour and can be compared with GetKeyColor.
    plain.key = RGB(1, 2, 3);
    auto screen = platform::gdi::ComposeScreen(platform::user::ScreenLayers(), plain);
    return platform::gdi::ColorFromPixel(screen->pixels[size_t(y) * 800 + size_t(x)] & 0xFFFFFF);
  }
  // Paints a marker straight onto the window, as something stale on the screen.
  static void Mark(int x, int y, int w, int h, COLORREF c) {
    // Draws outside any WM_PAINT, so the marker stays until something repaints that spot. This is
    // how the tests tell which areas an update touched.
    HDC dc = GetDC(g_MovieWnd.m_hWnd);
    HBRUSH b = CreateSolidBrush(c);
    RECT r{x, y, x + w, y + h};
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(g_MovieWnd.m_hWnd, dc);
  }
  // Takes the button and touch messages out of the main window's queue, so a call with the result
  // ignored just clears old ones. Call it before Pump, which would hand them to the controller
  // instead.
  std::vector<UINT> Posted() {
    std::vector<UINT> out;
    MSG m;
    while (PeekMessageW(&m, m_main, WM_MOVIE_BUTTON_DOWN, WM_MOVIE_VIDEO_TOUCH, PM_REMOVE)) out.push_back(m.message);
    return out;
  }
  static bool Shown(int button) { return g_MovieWnd.m_buttons[button].IsVisible() != 0; }
};

TEST_F(MovieScreenTest, LayoutsShowTheirOwnElements) {
  // The numbers in shown and hidden are indexes into m_buttons, and mode is the expected
  // m_nScreenMode. The cases share one window, so each also checks that the layout before it was
  // undone.
  struct Case {
    const char* name;
    std::function<void()> show;
    UINT mode;
    std::vector<int> shown, hidden;
    BYTE whole, list, video;
  } cases[] = {
      {"option", [] { g_MovieView.ShowOptionView(); }, 1, {15, 22}, {0, 14, 25, 23}, 0, 0, 0},
      {"main", [] { g_MovieView.ShowMainView(); }, 0, {0, 7, 14, 25}, {15, 23, 26, 33}, 0, 1, 1},
      {"half", [] { g_ScenarioController.MovieShowPipView(); }, 4, {26, 29, 33}, {0, 14, 25}, 0, 0, 1},
      {"full", [] { g_ScenarioController.MovieShowFullView(); }, 2, {}, {}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.show();
    Pump();
    EXPECT_EQ(g_MovieData.m_nScreenMode, c.mode);
    for (int b : c.shown) EXPECT_TRUE(Shown(b)) << b;
    for (int b : c.hidden) EXPECT_FALSE(Shown(b)) << b;
    EXPECT_EQ(g_MovieWnd.IsWholeWindowMode(), c.whole);
    EXPECT_EQ(g_MovieWnd.IsPaintCallbackEnabled(), c.whole);
    // With the whole-window mode on, the list and video flags are not compared, so the last two
    // zeros of the "full" row claim nothing.
    if (!c.whole) {
      EXPECT_EQ(g_MovieWnd.m_list.IsVisible(), c.list);
      EXPECT_EQ(g_MovieWnd.m_animation.IsVisible(), c.video);
    }
  }
}

// Button 4 asks for the delete layout and button 24 leaves it. With the last file missing the
// screen stays in mode 0; once a file exists, even an empty one, it goes to mode 3.
TEST_F(MovieScreenTest, TheDeleteLayoutNeedsAnExistingLastFile) {
  g_GeneralMovieConfig.SetLastFile(u"\\SDMMC DISK\\gone.avi");
  Press(4);
  EXPECT_EQ(g_MovieData.m_nScreenMode, 0u);
  EXPECT_FALSE(Shown(23));
  InsertCard();
  g_GeneralMovieConfig.SetLastFile(PutBroken("SDMMC DISK/here.avi").GetString());
  Press(4);
  EXPECT_EQ(g_MovieData.m_nScreenMode, 3u);
  EXPECT_TRUE(Shown(23));
  EXPECT_TRUE(Shown(24));
  EXPECT_FALSE(Shown(0));
  Press(24);
  EXPECT_EQ(g_MovieData.m_nScreenMode, 0u);
}

// The touch area spans x 94 to 463 and y 73 to 332 in window coordinates. At (200, 200) a touch is
// inside, while x 480 is just past the right edge. The half window starts at x 400 on the screen,
// hence the sums in its rows: (300, 300) is inside, (50, 350) is not.
TEST_F(MovieScreenTest, VideoTouchesByLayout) {
  struct Case {
    const char* name;
    std::function<void()> show;
    POINT at;  // on the screen
    bool posts;
  } cases[] = {
      {"main, in the video", [] { g_MovieView.ShowMainView(); }, {200, 200}, true},
      {"main, beside it", [] { g_MovieView.ShowMainView(); }, {480, 200}, false},
      {"option", [] { g_MovieView.ShowOptionView(); }, {200, 200}, false},
      // The half layout's video lies at 8,107-396,383 but the touch area stays 94,73 370x260.
      {"half, in the old area", [] { g_ScenarioController.MovieShowPipView(); }, {400 + 300, 300}, true},
      {"half, video but outside the area", [] { g_ScenarioController.MovieShowPipView(); }, {400 + 50, 350}, false},
      // Last: the half layout keeps the delete layout's two buttons.
      {"delete",
       [this] {
         InsertCard();
         g_GeneralMovieConfig.SetLastFile(PutBroken("SDMMC DISK/here.avi").GetString());
         g_MovieView.ShowDeleteView();
         ASSERT_EQ(g_MovieData.m_nScreenMode, 3u);
       },
       {200, 200},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.show();
    // Input is enabled again after the layout change, so a missing post is due to the layout and
    // not to a lock.
    g_MovieWnd.SetInputDisabled(0);
    Pump();
    // Drops what the layout change left in the queue, so only this touch is counted.
    Posted();
    InjectTouch(TouchKind::Down, int(c.at.x), int(c.at.y));
    InjectTouch(TouchKind::Up, int(c.at.x), int(c.at.y));
    // Only the movie window's messages are dispatched here. Pump would also pass the posted touch
    // to the controller, and Posted would find nothing.
    MSG m;
    while (PeekMessageW(&m, g_MovieWnd.m_hWnd, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    std::vector<UINT> posts = Posted();
    EXPECT_EQ(std::count(posts.begin(), posts.end(), UINT(WM_MOVIE_VIDEO_TOUCH)), c.posts ? 1 : 0);
  }
}

// All three points lie outside the touch area of the other layouts, and virtual time does not
// move, so the 1000 ms lock is still on. Comparing the whole vector also proves that no button
// message came along.
TEST_F(MovieScreenTest, FullScreenPostsEveryReleaseEvenWhileLocked) {
  g_ScenarioController.MovieShowFullView();
  Pump();
  g_MovieController.LockInput(1000);
  Posted();
  for (POINT p : {POINT{250, 440}, POINT{780, 10}, POINT{600, 200}}) {
    InjectTouch(TouchKind::Down, int(p.x), int(p.y));
    InjectTouch(TouchKind::Up, int(p.x), int(p.y));
  }
  MSG m;
  while (PeekMessageW(&m, g_MovieWnd.m_hWnd, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_EQ(Posted(), std::vector<UINT>(3, WM_MOVIE_VIDEO_TOUCH));
}

TEST_F(MovieScreenTest, FullScreenIsBlackUntilTheVideoShows) {
  g_ScenarioController.MovieShowFullView();
  Pump();
  g_MovieView.Redraw();  // over the frame, which the step moved and repainted
  EXPECT_EQ(Drawn(400, 240), RGB(0, 0, 0));
  EXPECT_EQ(Drawn(20, 460), RGB(0, 0, 0));
  // Switching the animation to video mode is what turns the fill from black to the key colour,
  // through which the video plane shows.
  g_MovieWnd.m_animation.SetMode(ANIM_MODE_VIDEO, 0);
  g_MovieView.Redraw();
  EXPECT_EQ(Drawn(400, 240), g_ShellManager.GetKeyColor());
  EXPECT_EQ(Drawn(20, 460), g_ShellManager.GetKeyColor());
  // Outside the whole-window mode the callback paints nothing.
  g_MovieView.ShowMainView();
  // Turned on by hand, since leaving the full layout switches it off. The callback then runs in
  // the main layout and must leave the picture alone.
  g_MovieWnd.EnablePaintCallback(1);
  g_MovieView.Redraw();
  EXPECT_NE(Drawn(600, 440), g_ShellManager.GetKeyColor());
}

// The label starts at height 20, the half layout raises it to 26, and going back to the main
// layout does not restore it. That goes unseen there because the label is hidden.
TEST_F(MovieScreenTest, TheHalfLayoutKeepsTheLargerVolumeFont) {
  EXPECT_EQ(g_MovieWnd.m_labels[5].m_fontSpec.m_height, 20);
  g_ScenarioController.MovieShowPipView();
  EXPECT_EQ(g_MovieWnd.m_labels[5].m_fontSpec.m_height, 26);
  g_ScenarioController.MovieShowMainView();
  EXPECT_EQ(g_MovieWnd.m_labels[5].m_fontSpec.m_height, 26);
  EXPECT_FALSE(g_MovieWnd.m_labels[5].IsVisible());
}

TEST_F(MovieScreenTest, TheTimeColourFollowsTheTheme) {
  const struct {
    UINT theme;
    // COLORREF keeps red in the low byte, so 0xA2E9C9 is red C9, green E9, blue A2. Theme 7
    // expects the same colour as theme 1.
    COLORREF colour;
  } cases[] = {{1, 0xA2E9C9}, {2, 0xBFAC9A}, {3, 0x9C9CB8}, {7, 0xA2E9C9}};
  for (const auto& c : cases) {
    g_MainThemeConfig.SetTheme(c.theme);
    // The window is built anew for each theme, so the label's colour is taken with that theme
    // already set.
    g_MovieWnd.DestroyWindow();
    g_MovieView.Init(m_main);
    EXPECT_EQ(g_MovieWnd.m_labels[1].m_fontSpec.m_colour, c.colour) << c.theme;
  }
}

// Mute wins over the level: muted at 5 reads "0" with speaker frame 0, while 7 without mute reads
// "7" with frame 1. Level 0 looks the same whether muted or not.
TEST_F(MovieScreenTest, SystemVolumeText) {
  const struct {
    BYTE mute;
    int volume;
    const char* text;
    int speaker;
  } cases[] = {{0, 0, "0", 0}, {1, 5, "0", 0}, {0, 7, "7", 1}, {1, 0, "0", 0}};
  for (const auto& c : cases) {
    g_MovieView.SetVolumeText(c.mute, c.volume);
    EXPECT_EQ(Label(2), c.text) << int(c.mute) << " " << c.volume;
    EXPECT_EQ(g_MovieWnd.m_images[4].m_frameIndex, c.speaker);
  }
}

// Mute is off here, so the disabled look comes from the zero volume alone. The tap on the button
// must post nothing, and one step up to volume 1 enables it again.
TEST_F(MovieScreenTest, TheHalfMuteButtonAtVolumeZeroIsDisabled) {
  g_GeneralMovieConfig.SetVolume(0);
  g_GeneralMovieConfig.SetMute(0);
  g_ScenarioController.MovieShowPipView();
  CUL2DButton& mute = g_MovieWnd.m_buttons[30];
  EXPECT_EQ(mute.GetImageSetIndex(), 1);
  EXPECT_EQ(mute.m_disabled, 1);
  g_MovieWnd.SetInputDisabled(0);
  Posted();
  InjectTouch(TouchKind::Down, 400 + 40, 440);
  InjectTouch(TouchKind::Up, 400 + 40, 440);
  MSG m;
  while (PeekMessageW(&m, g_MovieWnd.m_hWnd, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_TRUE(Posted().empty());
  Press(32);  // volume up
  EXPECT_EQ(mute.m_disabled, 0);
  EXPECT_EQ(mute.GetImageSetIndex(), 0);
  EXPECT_EQ(Label(5), "1");
}

// Two markers show how far the repaint reaches: the one at (120, 370) must be painted over and the
// one at (600, 20) must survive.
TEST_F(MovieScreenTest, ProgressRepaintsOnlyItsBand) {
  g_MovieView.ShowMainView();
  Pump();
  g_MovieView.UpdateProgress(30, 100);
  Mark(120, 370, 10, 10, RGB(1, 250, 1));   // in the band
  Mark(600, 20, 10, 10, RGB(1, 250, 1));    // outside it
  // A pair of -1 repaints with the values kept, so 30 and 100 are still there afterwards.
  g_MovieView.UpdateProgress(-1, -1);
  EXPECT_NE(Drawn(125, 375), RGB(1, 250, 1));
  EXPECT_EQ(Drawn(605, 25), RGB(1, 250, 1));
  EXPECT_EQ(g_MovieWnd.m_progress.m_tsElapsed.GetTotalSeconds(), 30);
  EXPECT_EQ(g_MovieWnd.m_progress.m_tsTotal.GetTotalSeconds(), 100);
  // Where the bar is hidden the values are kept and nothing is painted.
  g_MovieView.ShowOptionView();
  Pump();
  // The bar is hidden in the option layout, so this marker must survive even though the new values
  // are stored.
  Mark(120, 370, 10, 10, RGB(1, 250, 1));
  g_MovieView.UpdateProgress(40, 120);
  EXPECT_EQ(Drawn(125, 375), RGB(1, 250, 1));
  EXPECT_EQ(g_MovieWnd.m_progress.m_tsElapsed.GetTotalSeconds(), 40);
}

// The band a position update paints holds what a whole repaint paints: the bar
// and both time texts, in the main and the half layout.
TEST_F(MovieScreenTest, TheProgressBandShowsTheBarAndBothTimes) {
  auto picture = [] {
    platform::gdi::ScreenSources plain;
    plain.key = RGB(1, 2, 3);
    auto s = platform::gdi::ComposeScreen(platform::user::ScreenLayers(), plain);
    return hutest::Picture{s->width, s->height, s->pixels};
  };
  struct Case {
    const char* name;
    std::function<void()> show;
    // All three rectangles are in window coordinates, and the time boxes lie within the band. The
    // ink is the text colour to look for in them.
    RECT band, elapsed, total;
    uint32_t ink;
  } cases[] = {
      {"main", [] { g_MovieView.ShowMainView(); }, hutest::Box(85, 342, 387, 44), hutest::Box(94, 364, 90, 22),
       hutest::Box(373, 364, 90, 22), 0x545454},
      {"half", [] { g_ScenarioController.MovieShowPipView(); }, hutest::Box(10, 388, 340, 11),
       hutest::Box(10, 388, 41, 11), hutest::Box(350, 388, 41, 11), 0xFFFFFF},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.show();
    Pump();
    // These are 1:02:03 and 2:03:04, so both texts need their hours and differ from each other.
    g_MovieView.UpdateProgress(3723, 7384);
    g_MovieView.Redraw();
    Pump();
    // The reference is taken after a full redraw. The band is then covered with the marker colour
    // and repainted by the progress update alone, so anything that update leaves out shows up as a
    // difference.
    hutest::Picture whole = picture();
    Mark(c.band.left, c.band.top, c.band.right - c.band.left, c.band.bottom - c.band.top, RGB(1, 250, 1));
    g_MovieView.UpdateProgress(-1, -1);
    hutest::Picture band = picture();
    // The rectangles are the window's; the half layout's window stands elsewhere on the screen.
    RECT at{};
    GetWindowRect(g_MovieWnd.m_hWnd, &at);
    // Moves the boxes to screen coordinates, because the pictures are of the whole screen. The
    // cases are taken by non-const reference for this.
    for (RECT* r : {&c.band, &c.elapsed, &c.total}) OffsetRect(r, at.left, at.top);
    if (const char* dir = std::getenv("HU_SHOTS_DIR"))
      platform::gdi::WritePng(band.pixels.data(), 800, 480, std::string(dir) + "/movie-band-" + c.name + ".png");
    EXPECT_EQ(hutest::Differing(whole, band, c.band), 0);
    // More than ten pixels close to the ink colour must lie in each time box. Equal pictures alone
    // would also pass if neither held any text.
    EXPECT_GT(hutest::CountNear(band, c.elapsed, c.ink, 40), 10);
    EXPECT_GT(hutest::CountNear(band, c.total, c.ink, 40), 10);
    // 0x01FA01 is the marker RGB(1, 250, 1) as a pixel value, so not one marked pixel may remain
    // in the band.
    EXPECT_EQ(hutest::CountNear(band, c.band, 0x01FA01, 0), 0);
  }
}

// The steps build on each other, as a line counts as new only against the one kept before it.
// "first" repaints once and not when repeated, while "(null)" is kept without a repaint.
TEST_F(MovieScreenTest, SubtitleLinesRepaintTheVideoOnlyWhenNew) {
  g_MovieView.ShowMainView();
  Pump();
  g_MovieWnd.m_animation.SetMode(ANIM_MODE_VIDEO, 1);
  auto markVideo = [] { Mark(200, 200, 10, 10, RGB(1, 250, 1)); };
  auto repainted = [] { return Drawn(205, 205) != RGB(1, 250, 1); };
  const struct {
    const WCHAR* line;
    bool repaint;
    const char* kept;
  } steps[] = {{u"first", true, "first"}, {u"first", false, "first"}, {u"(null)", false, "(null)"},
               {u"second", true, "second"}};
  for (const auto& s : steps) {
    // Marked afresh before each line, because the previous step may have painted over it.
    markVideo();
    g_MovieView.ShowSubtitle(s.line);
    EXPECT_EQ(repainted(), s.repaint) << WideToUtf8(s.line);
    EXPECT_EQ(WideToUtf8(g_MovieView.GetSubtitle().GetString()), s.kept);
  }
  // After a stop the video window shows its still picture: an empty line is ignored.
  g_MovieWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 1);
  g_MovieView.ShowSubtitle(u"");
  EXPECT_EQ(WideToUtf8(g_MovieView.GetSubtitle().GetString()), "second");
}

// With the presets reset, turning the caption on shows 87.5MHz, and turning it off leaves an empty
// string.
TEST_F(MovieScreenTest, FmCaption) {
  g_GeneralConfigData.ResetFmPresets();
  g_MovieView.SetFmCaption(1);
  CString caption(g_MovieWnd.m_buttons[6].m_caption.m_text);
  EXPECT_EQ(WideToUtf8(caption.GetString()), "87.5MHz");
  g_MovieView.SetFmCaption(0);
  EXPECT_EQ(g_MovieWnd.m_buttons[6].m_caption.m_text[0], 0);
}

}  // namespace
