// The popup on the shell's frame with the real scenario controller, in virtual time.
#include <gtest/gtest.h>

#include "playback/movie.h"
#include "scenario_fixture.h"
#include "screens/popups.h"
#include "shell/rear_camera.h"

namespace {
using shelltest::ResetModules;
using shelltest::g_moduleCalls;

// Runs the popup inside the shell's frame, so opening, blocking, auto-close and return go through
// real messages and timers. Mode 256 is the popup's own, and the tests follow the mode and the
// block state from the opening to the return.
class PopupFrameTest : public shelltest::ScenarioRunTest {
 protected:
  void SetUp() override {
    ScenarioRunTest::SetUp();
    g_GeneralConfigData.SetCurrentMode(1);
  }
  void TearDown() override {
    // The camera flag is global and holds back the auto-close, so it must not stay on for the next
    // test.
    g_RearCamEventHandler.m_bCameraOn = 0;
    ScenarioRunTest::TearDown();
  }
  // Opens the popup of that kind from the current screen and lets its block begin.
  void Open(UINT kind) {
    // The block begins 10 ms after the show, so 20 ms of virtual time are enough to have it in
    // place.
    Run(SCENARIO_POPUP, int(kind));
    Pass(20);
  }
  UINT Mode() const { return g_GeneralConfigData.GetCurrentMode(); }
  UINT State() const { return g_ScenarioController.GetState(); }
};

TEST_F(PopupFrameTest, ScenariosAreRefusedFromTenMsAfterShowUntilTheClose) {
  Start(SCENARIO_POPUP, POPUP_NAVO_NOTICE);
  // Handles the waiting messages without moving the clock, so the popup is up while the state is
  // still idle; the block comes with the Pass that follows.
  RunPending();
  EXPECT_EQ(Mode(), 256u);
  EXPECT_EQ(State(), UINT(SCSTATE_IDLE));
  Pass(20);
  EXPECT_EQ(State(), UINT(SCSTATE_BLOCKED));
  Start(SCENARIO_SETTING, 0);  // refused
  Pass(50);
  EXPECT_EQ(Mode(), 256u);
  EXPECT_EQ(State(), UINT(SCSTATE_BLOCKED));
  // The OK button unblocks and returns to the screen beneath.
  PostMessageW(Frame(), 9703, ID_POPUP_BTN_NAVIGATION_OK, 0);
  RunPending();
  EXPECT_EQ(Mode(), 1u);
  EXPECT_EQ(State(), UINT(SCSTATE_IDLE));
}

TEST_F(PopupFrameTest, AutoCloseWaitsWhileTheRearCameraIsOn) {
  Open(POPUP_NAVO_NOTICE);
  g_RearCamEventHandler.m_bCameraOn = 1;
  // Much longer than the popup would otherwise stay, yet it must remain open and blocked. Once the
  // camera is off it closes within 150 ms, without a full new waiting time.
  Pass(6000);
  EXPECT_EQ(Mode(), 256u);
  EXPECT_EQ(State(), UINT(SCSTATE_BLOCKED));
  g_RearCamEventHandler.m_bCameraOn = 0;
  Pass(150);
  RunPending();
  EXPECT_EQ(Mode(), 1u);
  EXPECT_EQ(State(), UINT(SCSTATE_IDLE));
}

TEST_F(PopupFrameTest, RemoteOkIsIgnoredOnThreeKindsWhoseAutoCloseStillActs) {
  struct Row {
    UINT kind;
    bool autoCloses;
  } rows[] = {{POPUP_DMB_PIP_WARNING, true}, {POPUP_MOVIE_PIP_WARNING, true}, {POPUP_SDCARD_LOCKED, false}};
  for (const Row& r : rows) {
    Open(r.kind);
    HWND popup = GetDlgItem(Frame(), ID_POPUP_VIEW);
    ASSERT_TRUE(IsWindowVisible(popup)) << r.kind;
    const UINT mode = Mode();  // the SD-locked notice over the main menu keeps its mode
    g_PopupController.OnOkKey();
    Pass(100);
    EXPECT_EQ(Mode(), mode) << r.kind;
    EXPECT_EQ(State(), UINT(SCSTATE_BLOCKED)) << r.kind;
    EXPECT_TRUE(IsWindowVisible(popup)) << r.kind;
    // The SD-locked notice has no auto-close, so its button has to end it; the other two must
    // close by themselves within 4100 ms, which shows that the ignored key didn't stop their
    // timer.
    if (!r.autoCloses) {
      g_PopupController.OnButton(ID_POPUP_BTN_SDCARD_LOCKED);
    } else {
      Pass(4100);
    }
    RunPending();
    EXPECT_EQ(State(), UINT(SCSTATE_IDLE)) << r.kind;
    EXPECT_FALSE(r.autoCloses && Mode() == 256u) << r.kind;
    // Set back by hand, since the next row must open its popup from an idle controller on the main
    // menu.
    g_ScenarioController = ScenarioController();
    g_GeneralConfigData.SetCurrentMode(1);
    ResetModules();
  }
}

TEST_F(PopupFrameTest, RemoteOkOnAMovieErrorKillsItsAutoCloseAndReturnsOnce) {
  g_GeneralConfigData.SetCurrentMode(8);
  g_MovieData.m_nScreenMode = 0;
  Open(POPUP_MOVIE_ERROR_NEXT);
  ASSERT_EQ(Mode(), 256u);
  g_PopupController.OnOkKey();
  RunPending();
  EXPECT_EQ(Mode(), 8u);
  EXPECT_EQ(State(), UINT(SCSTATE_IDLE));
  // The killed auto-close never runs the OK button a second time.
  g_moduleCalls.clear();
  // Were the auto-close still armed, it would run the button's action again in this time, and that
  // would show as a LockInput call in the cleared log.
  Pass(3500);
  RunPending();
  EXPECT_FALSE(shelltest::Called("PopupController::LockInput"));
}

// The state is built by hand and not with Open, so that the notice covers the movie in each of its
// screen modes. Whichever it was, the return must end in mode 8 with the popup hidden.
TEST_F(PopupFrameTest, SdLockedOverTheMovieOptionsReturnsToTheMovie) {
  struct Row {
    UINT screenMode;
    UINT mode;  // where the return ends
  } rows[] = {{1, 8}, {3, 8}, {4, 8}, {0, 8}};
  for (const Row& r : rows) {
    g_GeneralConfigData.SetCurrentMode(8);
    g_nPopupOriginMode = 8;
    g_MovieData.m_nScreenMode = r.screenMode;
    g_PopupController.ShowLayout(POPUP_SDCARD_LOCKED);
    g_GeneralConfigData.SetCurrentMode(256);
    ASSERT_TRUE(g_ScenarioController.Block());
    g_PopupController.OnButton(ID_POPUP_BTN_SDCARD_LOCKED);
    RunPending();
    EXPECT_EQ(Mode(), r.mode) << r.screenMode;
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(Frame(), ID_POPUP_VIEW))) << r.screenMode;
    g_ScenarioController = ScenarioController();
    ResetModules();
  }
}

}  // namespace
