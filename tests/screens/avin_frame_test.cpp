// The AV-in camera view on the shell's frame: the scenario starts the camera
// preview, and `devicectl shot` shows its picture wherever the screen holds the
// key colour, the close button over it. With HU_SHOTS_DIR set the shot is kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "gdi/screen.h"
#include "playback/camera.h"
#include "scenario_fixture.h"
#include "screens/avin.h"
#include "shell/shell_manager.h"
#include "user/input.h"

namespace {

class AvinFrameTest : public shelltest::ScenarioRunTest {
 protected:
  void SetUp() override {
    ScenarioRunTest::SetUp();
    // The skin is drawn with the clock still: its spinning would only slow the drawing.
    StopClock();
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
    g_Skin.FreeImages();
    g_Skin.LoadImages(1);
    StartClock();
    g_GeneralConfigData.SetCurrentMode(1);
  }
  void TearDown() override {
    StopClock();
    RunWhileClockRuns([] { g_AviPlayCtl.Stop(); });
    g_Skin.FreeImages();
    ScenarioRunTest::TearDown();
  }
};

TEST_F(AvinFrameTest, CameraViewShowsTheCameraThroughTheKeyColourUnderItsCloseButton) {
  Run(SCENARIO_AVIN);
  ASSERT_EQ(g_GeneralConfigData.GetCurrentMode(), UINT(ID_AVIN_VIEW));
  const COLORREF key = g_ShellManager.GetKeyColor();
  // The preview's renderer presents as virtual time goes on.
  bool shown = false;
  for (int i = 0; i < 200 && !shown; ++i) {
    Pass(100);
    auto p = platform::gdi::VideoPlane();
    shown = platform::gdi::GetVideoKeyColor() == key && (p->pixels[size_t(240) * 800 + 400] & 0xFFFFFF) != 0;
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(shown);
  // A touch brings the close button back for ten seconds; time then stops.
  PostMessageW(Frame(), 9693, 400, 240);
  Pump();
  StopClock();
  ASSERT_TRUE(g_AvinWnd.m_buttons[0].IsVisible());
  Pump();

  const std::string png = Root() + "/avin-camera.png";
  ASSERT_EQ(DevicectlPumping("shot '" + png + "'"), 0);
  int w = 0, h = 0;
  std::vector<uint32_t> shot;
  ASSERT_TRUE(platform::gdi::ReadPng(png, w, h, shot));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 480);
  auto plane = platform::gdi::VideoPlane();
  const RECT close{730, 10, 782, 62};
  const uint32_t keyRgb = uint32_t(GetRValue(key)) << 16 | uint32_t(GetGValue(key)) << 8 | GetBValue(key);
  size_t camera = 0, wrong = 0, button = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 800; ++x) {
      const size_t i = size_t(y) * 800 + size_t(x);
      const uint32_t got = shot[i] & 0xFFFFFF, want = plane->pixels[i] & 0xFFFFFF;
      if (x >= close.left && x < close.right && y >= close.top && y < close.bottom) {
        if (got != want) ++button;
        continue;
      }
      if (got != want && wrong++ == 0)
        ADD_FAILURE() << "first at " << x << "," << y << ": shot " << std::hex << got << " camera " << want;
      if (want != keyRgb) ++camera;
    }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(camera, size_t(800 * 480 / 2));  // the camera's picture, not the key colour
  EXPECT_GT(button, size_t(52 * 52 / 2));    // the close button's picture over it
  if (const char* keep = std::getenv("HU_SHOTS_DIR"))
    hutest::RunCommand(std::string("cp '") + png + "' '" + keep + "/avin-camera.png'");
}

// Once the view has opened, a tap on the close button leaves the camera view
// for the main menu; while its scenario still runs (the 1.7 s after the view
// shows) the tap asks for a scenario that is not taken, as no request is
// while one runs.
TEST_F(AvinFrameTest, TheCloseButtonLeavesForTheMainMenuOnceTheViewHasOpened) {
  struct Case {
    const char* when;
    bool opened;
    UINT mode;  // after the tap
  } cases[] = {{"while the view opens", false, UINT(ID_AVIN_VIEW)}, {"once it has opened", true, 1u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    Run(SCENARIO_MAINMENU);
    ASSERT_EQ(g_GeneralConfigData.GetCurrentMode(), 1u);
    Start(SCENARIO_AVIN);
    for (int i = 0; i < 2000 && !(g_AvinWnd.m_hWnd && IsWindowVisible(g_AvinWnd.m_hWnd)); ++i) Pass(10);
    ASSERT_TRUE(IsWindowVisible(g_AvinWnd.m_hWnd));
    ASSERT_TRUE(g_AvinWnd.m_buttons[0].IsVisible());
    if (c.opened) RunPending();
    platform::user::InjectTouch(platform::user::TouchKind::Down, 756, 36);
    Pump();
    platform::user::InjectTouch(platform::user::TouchKind::Up, 756, 36);
    Pump();
    RunPending();
    EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), c.mode);
  }
}

}  // namespace
