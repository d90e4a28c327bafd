// The scenario builders read from their tables: what a request queues and
// which modes it names, for the cases that matter, and a sweep over every
// builder, mode, sub-state and mix of conditions.
#include <functional>
#include <string>

#include "scenario_fixture.h"

namespace {

using shelltest::ResetModules;
using shelltest::ShellTest;

// The tests call the controller's message handler directly and pump nothing, so what a builder
// queues stays in the queue to be read and its steps are not run. A module call seen here was
// therefore made by the builder itself.
class ScenarioBuilderTest : public ShellTest {
 protected:
  // ResetModules clears single fields only. The scenario, navigation and VOYRA controllers are
  // replaced whole because cases also check fields it leaves alone, such as m_nChromakeyHideDelay.
  // The popup origin pair is cleared by hand for the same reason. The call list is a global shared
  // between tests, so it is emptied before recording starts.
  void SetUp() override {
    ShellTest::SetUp();
    g_ScenarioController = ScenarioController();
    g_NavoController = NavoController();
    g_VOYRAController = VOYRAController();
    g_nPopupOriginMode = 0;
    g_nPopupOriginPrevMode = 0;
    ResetModules();
    shelltest::g_moduleCalls.clear();
    omnideck::SetModuleTrace(&shelltest::RecordModuleCall);
  }
  // Recording stops first, so calls made by the base class's teardown are not added to the list.
  void TearDown() override {
    omnideck::SetModuleTrace(nullptr);
    ShellTest::TearDown();
  }
  // Builds the request in the current state; the queue as "step/pause" entries.
  static std::string Build(UINT id, int lParam) {
    // A reference, not a copy: the request goes to the global controller and adds to whatever it
    // already holds. A second Build without an Abort between them returns the earlier entries too.
    ScenarioController& c = g_ScenarioController;
    c.OnScenarioMessage(id, lParam);
    std::string out;
    // Starts at the read index, so entries already taken from the queue are left out. A zero pause
    // is not printed: step 28 with a pause of 10 followed by step 76 with none reads "28/10, 76".
    for (UINT i = c.m_nReadIndex; i < c.m_nCount; ++i) {
      out += (out.empty() ? "" : ", ") + std::to_string(c.m_Queue[i].nStep);
      if (c.m_Queue[i].nDelay > 0) out += "/" + std::to_string(c.m_Queue[i].nDelay);
    }
    return out;
  }
};

// One row of the table: the state to set up, the request, and what must be found in the controller
// afterwards.
struct BuilderCase {
  const char* what;
  UINT id;
  int lParam;
  UINT mode;
  // Runs after the reset and after the mode is set, so it needs to name only what differs from the
  // reset state.
  std::function<void()> world;
  const char* steps;
  // -1 here or in target means the request leaves the controller without such a mode.
  int leaving;
  int target;
  // May be null when the queue and the two modes say enough.
  std::function<bool()> after;  // flags and calls made while building
};

// Each row is independent of the queue and module state of the one before. Expectations are not
// fatal, so one wrong row does not hide the rest.
TEST_F(ScenarioBuilderTest, CasesOfTheTables) {
  // The inner lambda copies s, because it runs long after the outer call has returned.
  auto movie = [](UINT s) { return [s] { g_MovieController.m_nState = s; }; };
  // An empty lambda rather than nullptr: world is called without a check, and an empty
  // std::function would throw.
  auto none = [] {};
  // Reading a row: "movie while idle" asks for SCENARIO_MOVIE with parameter 0 in mode 1 with the
  // movie state at 0. It expects seven entries, of which only step 12 has a pause, 1000, then
  // leaving mode 1 and target mode 8. With the movie playing, 12 gives way to 19 and 17.
  const BuilderCase cases[] = {
      {"music from the music screen: nothing, ends at once", SCENARIO_MUSIC, 0, 16, [] { g_MusicController.m_nState = 4; },
       "110", -1, 16, nullptr},
      {"movie while idle: 12 last with its pause", SCENARIO_MOVIE, 0, 1, movie(0), "2, 16, 18, 8, 12/1000, 110", 1, 8,
       nullptr},
      {"movie while playing: renderer and screen back", SCENARIO_MOVIE, 0, 1,
       [] { g_MovieController.m_nState = 4, g_MoviePlayCtl.m_nPlayState = 1; }, "2, 16, 18, 8, 19/100, 17, 110", 1, 8,
       nullptr},
      {"T-DMB with the warning from the main menu: the popup instead", SCENARIO_DMB, 0, 1,
       [] { g_GeneralConfigData.SetWarningOn(1), g_nPopupOriginMode = 77, g_nPopupOriginPrevMode = 78; },
       "2, 87, 110", -1, 256, [] { return g_nPopupOriginMode == 77 && g_nPopupOriginPrevMode == 78; }},
      {"T-DMB with the warning from the settings: no warning", SCENARIO_DMB, 0, 2,
       [] { g_GeneralConfigData.SetWarningOn(1); }, "2, 28/10, 73/10, 76, 31/500, 110", 2, 4, nullptr},
      {"T-DMB from its own screen in layout 1: the full start, previous mode 1", SCENARIO_DMB, 0, 4,
       [] { g_DMBController.m_nState = 4, g_DMBController.m_nLayout = 1; },
       "2, 28/10, 73/10, 76, 40, 110", 1, 4, nullptr},
      {"T-DMB running with a picture: enabled after 500 ms, shown", SCENARIO_DMB, 0, 1,
       [] { g_DMBController.m_nState = 4, g_DMBController.m_nScreenStatus = 6, g_DMBController.m_nLayout = 2; },
       "2, 35/10, 37, 28/10, 73/10, 76, 40, 36/500, 39, 110", 1, 4, nullptr},
      {"T-DMB from the guide adjustment: it is closed first", SCENARIO_DMB, 0, 64,
       [] { g_AvinController.m_nState = 4, g_AvinController.m_nSubState = 1; },
       "2, 66, 65, 68/300, 28/10, 73/10, 76, 31/500, 110", 64, 4,
       [] { return g_SettingController.m_bReturnToMainMenu == 1; }},
      {"movie half from a movie page while navigating: no row", SCENARIO_MOVIE_PIP, 0, 8,
       [] { g_MovieData.m_nScreenMode = 1, g_NavoController.m_nState = 4, g_MovieController.m_nState = 4; }, "110",
       -1, -1, nullptr},
      {"movie half from the full view: main view restored while building", SCENARIO_MOVIE_PIP, 0, 8,
       [] { g_MovieData.m_nScreenMode = 2, g_MovieController.m_nState = 4; },
       "16, 18/300, 69, 72/30, 9, 108/300, 110", -1, 8,
       [] {
         // Comparing the whole list proves that this was the only call recorded while building,
         // not just that it was among them.
         return shelltest::g_moduleCalls == std::vector<std::string>{"MovieController::RestoreMainView(0,0)"} &&
                g_NavoController.m_nChromakeyHideDelay == 1000;
       }},
      {"movie full view from page 1: nothing", SCENARIO_MOVIE_LAYOUT, 0, 8, [] { g_MovieData.m_nScreenMode = 1; }, "",
       -1, -1, nullptr},
      {"T-DMB half from the AV-in screen", SCENARIO_DMB_PIP, 0, 64, [] { g_AvinController.m_nState = 4; },
       "2, 56, 35, 37/10, 69, 72, 29, 108/10, 31/500, 110", 64, 4, nullptr},
      {"music from navigation with the movie in its half", SCENARIO_MUSIC, 0, 512, movie(4),
       "15, 22, 108, 76, 24/1000, 110", 512, 16, nullptr},
      {"music half from the music screen: hide 1000", SCENARIO_MUSIC_PIP, 0, 16, [] { g_NavoController.m_nState = 4; },
       "72/100, 23, 108, 110", -1, 16, [] { return g_NavoController.m_nChromakeyHideDelay == 1000; }},
      {"popup 1 from the main menu: nothing, origin written", SCENARIO_POPUP, 1, 1,
       [] { g_GeneralConfigData.SetPrevMode(16); }, "", -1, -1,
       [] { return g_nPopupOriginMode == 1 && g_nPopupOriginPrevMode == 16; }},
      {"popup 1 from the settings: reset confirmation, after-reset cleared", SCENARIO_POPUP, 1, 2,
       [] { g_SettingController.m_nPage = 3, g_SettingController.m_nAfterReset = 1; }, "90", -1, 256,
       [] { return g_SettingController.m_nPage == 0 && g_SettingController.m_nAfterReset == 0; }},
      {"popup 0 while navigating: only 108 and 76", SCENARIO_POPUP, 0, 512, none, "108, 76", -1, 256, nullptr},
      {"popup 0 from the half music screen: only 73, no modes", SCENARIO_POPUP, 0, 16,
       [] { g_MusicData.m_nLayout = 1; }, "73", -1, -1, nullptr},
      {"popup 12 from the main menu: T -1", SCENARIO_POPUP, 12, 1, none, "2, 93", -1, -1, nullptr},
      {"popup 15 from the movie: half first", SCENARIO_POPUP, 15, 8, none, "72/100, 96", -1, 256, nullptr},
      {"popup 9 from T-DMB: stopped first", SCENARIO_POPUP, 9, 4, none, "35/10, 38, 34, 85", -1, 256, nullptr},
      {"popup from the screen saver, kind 8: stopped only", SCENARIO_POPUP, 8, 128, none, "105", -1, 256, nullptr},
      {"settings page 3 from the main menu: page 1", SCENARIO_SETTING, 3, 1,
       [] { g_SettingController.m_bReturnToMainMenu = 1; }, "2, 3", 1, 2,
       [] { return g_SettingController.m_bReturnToMainMenu == 0; }},
      {"settings page 3 from the popup: page 4", SCENARIO_SETTING, 3, 256,
       [] { g_nPopupOriginMode = 2, g_nPopupOriginPrevMode = 8; }, "6", 8, 2, nullptr},
      {"settings from the guide adjustment: return flag set", SCENARIO_SETTING, 0, 64,
       [] { g_AvinController.m_nSubState = 1; }, "66, 65, 68, 3", -1, 2,
       [] { return g_SettingController.m_bReturnToMainMenu == 1; }},
      {"settings from the settings: page 0 only", SCENARIO_SETTING, 0, 2,
       [] { g_SettingController.m_nPage = 2, g_SettingController.m_nAfterReset = 1; }, "", -1, 2,
       [] { return g_SettingController.m_nPage == 0 && g_SettingController.m_nAfterReset == 1; }},
      {"AV-in while shown", SCENARIO_AVIN, 0, 64, none, "111, 110", -1, 64, nullptr},
      {"AV-in from the main menu: renderer before the view", SCENARIO_AVIN, 0, 1, none,
       "2, 59, 58, 55/700, 57/300, 54/1500, 60, 61, 110", 1, 64, nullptr},
      {"navigation from the main menu with command 2", SCENARIO_NAVO, 2, 1, none, "2, 73, 37, 18, 69, 70/100, 78", 1,
       512, nullptr},
      {"navigation from T-DMB with its TPEG request: 38 once, cleared", SCENARIO_NAVO, 0, 4,
       [] { g_DMBScreenState.m_bStopToTpegOnly = 1, g_NavoController.m_nState = 4; }, "35/50, 37, 73, 38, 18, 70", 4,
       512, [] { return g_DMBScreenState.m_bStopToTpegOnly == 0; }},
      {"navigation from the guide adjustment: parking line off while building", SCENARIO_NAVO, 0, 64,
       [] { g_AvinController.m_nSubState = 1; }, "66, 65, 68, 69, 70", 64, 512,
       [] { return g_SettingController.m_bReturnToMainMenu == 1; }},
      {"screen saver from the settings: nothing", SCENARIO_SCREENSAVER, 0, 2, none, "", -1, -1, nullptr},
      {"guide adjustment from the main menu: nothing", SCENARIO_AVIN_ADJUST, 0, 1, none, "", -1, -1, nullptr},
      {"photo from its own screen: nothing, no modes", SCENARIO_PHOTO, 0, 32, none, "110", -1, -1, nullptr},
      {"photo page 9 in the alert mode", SCENARIO_PHOTO, 9, 32769, none, "2, 46, 50, 110", -1, 32, nullptr},
      {"main menu from the settings: page 0, after-reset cleared", SCENARIO_MAINMENU, 0, 2,
       [] { g_SettingController.m_nPage = 4, g_SettingController.m_nAfterReset = 1; }, "0, 1, 110", 2, 1,
       [] { return g_SettingController.m_nPage == 0 && g_SettingController.m_nAfterReset == 0; }},
      {"main menu from the popup over the movie", SCENARIO_MAINMENU, 0, 256,
       [] { g_nPopupOriginMode = 8, g_nPopupOriginPrevMode = 1; }, "0, 110", 8, 1, nullptr},
      {"main menu from the popup over itself: origin's previous", SCENARIO_MAINMENU, 0, 256,
       [] { g_nPopupOriginMode = 1, g_nPopupOriginPrevMode = 16; }, "0, 110", 16, 1, nullptr},
      {"navigation bar over navigation", SCENARIO_NAVO_LAYOUT, 0, 512, none, "107", -1, -1, nullptr},
      {"alert popup", SCENARIO_EWS_POPUP, 0, 1, none, "106/1000", -1, 32769, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The popup origin and the previous mode are not reset between rows. A row whose result
    // depends on them has to set them in its world, as the rows in mode 256 do with the origin
    // pair.
    ResetModules();
    g_ScenarioController = ScenarioController();
    // ResetModules does not touch the settings, so without this the page, after-reset and return
    // flags of one row would reach the next.
    g_SettingController = SettingController();
    g_NavoController = NavoController();
    shelltest::g_moduleCalls.clear();
    // The mode comes before world so that what world writes, such as the previous mode 16 of the
    // popup 1 row, has the last word.
    g_GeneralConfigData.SetCurrentMode(c.mode);
    c.world();
    EXPECT_EQ(Build(c.id, c.lParam), c.steps);
    EXPECT_EQ(g_ScenarioController.m_nLeavingMode, c.leaving);
    EXPECT_EQ(g_ScenarioController.m_nTargetMode, c.target);
    if (c.after) EXPECT_TRUE(c.after());
    // Comes last because the checks above read the controller's modes and after may read other
    // state left by the build.
    g_ScenarioController.Abort();
  }
}

// Unlike the table, the requests here build on each other: each Abort marks where one running
// scenario ends and the next part begins.
TEST_F(ScenarioBuilderTest, BuildersThatOnlyAdjustARunningScenario) {
  ScenarioController& c = g_ScenarioController;
  // The T-DMB picture back at the end of a scenario towards T-DMB, once.
  g_GeneralConfigData.SetCurrentMode(1);
  EXPECT_EQ(Build(SCENARIO_DMB, 0), "2, 28/10, 73/10, 76, 31/500, 110");
  // The restore adds 39/1000 and 36 behind the closing 110. The same request again must leave the
  // queue as it is.
  EXPECT_EQ(Build(SCENARIO_DMB_RESTORE, 0), "2, 28/10, 73/10, 76, 31/500, 110, 39/1000, 36");
  EXPECT_EQ(Build(SCENARIO_DMB_RESTORE, 0), "2, 28/10, 73/10, 76, 31/500, 110, 39/1000, 36");
  // The navigation mode as the target unless 73 is still to run.
  Build(SCENARIO_NAVO_RETURN, 0);
  // The T-DMB list still holds 73/10, so the target stays at 4.
  EXPECT_EQ(c.m_nTargetMode, 4);
  c.Abort();
  g_GeneralConfigData.SetCurrentMode(8);
  // This list has no 73, so the same navigation request now changes the target from music to 512.
  EXPECT_EQ(Build(SCENARIO_MUSIC, 0), "15, 22, 24/1000, 110");
  Build(SCENARIO_NAVO_RETURN, 0);
  EXPECT_EQ(c.m_nTargetMode, 512);
  // The main menu appended with its targets, without a start.
  Build(SCENARIO_MAINMENU_DIRECT, 0);
  // The count is above zero here because the music entries are still queued, so count minus one is
  // the last entry, the appended step 0.
  EXPECT_EQ(c.m_Queue[c.m_nCount - 1].nStep, 0u);
  EXPECT_EQ(c.m_nLeavingMode, -1);
  EXPECT_EQ(c.m_nTargetMode, 1);
  c.Abort();
  // Idle on the T-DMB screen: the picture is shown at once, nothing queued.
  g_GeneralConfigData.SetCurrentMode(4);
  // Drops the calls recorded by the builds above, since the list is compared whole below.
  shelltest::g_moduleCalls.clear();
  EXPECT_EQ(Build(SCENARIO_DMB_RESTORE, 0), "");
  EXPECT_EQ(c.GetState(), SCSTATE_IDLE);
  // The main layout's placement (renderer rectangle, layout) inside the video call.
  EXPECT_EQ(shelltest::g_moduleCalls,
            (std::vector<std::string>{"DMBController::SetVideoScreen(0,0)", "DMBController::SetRenderRect(94,79)",
                                      "DMBController::ShowMainLayout(0,0)", "DMBView::UpdateGUIForPlayingMode(0,0)"}));
}

// Every builder from every mode and sub-state under many mixes of the
// conditions: no list is longer than 17 entries (19 with the T-DMB restore).
TEST_F(ScenarioBuilderTest, NoListIsLongerThanSeventeen) {
  // Fatal, so the long sweep does not start on tables that fail their own check.
  ASSERT_TRUE(omnideck::CheckScenarioTables());
  // 0, 4096 and 3 are in no row of the case table; they show that the limit holds for other mode
  // values too.
  const UINT modes[] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 4096, 32769, 3};
  ScenarioController& c = g_ScenarioController;
  UINT longest = 0;
  for (UINT id = 0; id <= 21; ++id) {
    // The restore is not swept alone because it extends a list; it is sent on top of the built
    // ones below.
    if (id == SCENARIO_RUN_NEXT_STEP || id == SCENARIO_DMB_RESTORE) continue;
    // Popups take kinds 0 to 22. All are tried for masks up to 15, and every third (0, 3 up to 21)
    // above that, which cuts a mode from 11776 builds to 4336.
    const int kinds = id == SCENARIO_POPUP ? 23 : 1;
    for (UINT mode : modes)
      for (UINT mask = 0; mask < 512; ++mask)
        for (int kind = 0; kind < kinds; kind += (id == SCENARIO_POPUP && mask > 15 ? 3 : 1)) {
          ResetModules();
          g_GeneralConfigData.SetCurrentMode(mode);
          // Five does not divide a power of two, so the sub-state shifts against the mask's bits.
          // Mask 7 gives 2: movie screen mode 2, music layout 0, T-DMB layout 2.
          const UINT sub = mask % 5;
          g_MovieData.m_nScreenMode = sub;
          g_MusicData.m_nLayout = sub % 2;
          g_DMBController.m_nLayout = sub % 3;
          // Shares bit 1 with the music state below, so the two are set together.
          g_AvinController.m_nSubState = (mask >> 1) % 2;
          // From here each of the nine bits switches one condition, so 512 masks cover every on
          // and off mix of them.
          g_MovieController.m_nState = mask & 1 ? 4 : 0;
          g_MusicController.m_nState = mask & 2 ? 4 : 0;
          g_DMBController.m_nState = mask & 4 ? 4 : 0;
          g_PhotoController.m_nState = mask & 8 ? 4 : 0;
          g_AvinController.m_nState = mask & 16 ? 4 : 0;
          g_ScreenSaverController.m_nState = mask & 32 ? 4 : 0;
          g_NavoController.m_nState = mask & 64 ? 4 : 0;
          g_MoviePlayCtl.m_nPlayState = mask & 128 ? 1 : 0;
          g_DMBController.m_nScreenStatus = mask & 256 ? 6 : 0;
          // This flag and the warning reuse pairs of the low bits: masks 3 and 7 set this one, 12
          // the warning, 15 both.
          g_DMBScreenState.m_bStopToTpegOnly = (mask & 3) == 3;
          g_GeneralConfigData.SetWarningOn((mask & 12) == 12);
          // Empties the queue through the reference, so the count below belongs to this request
          // alone.
          c = ScenarioController();
          // Requests other than popups get parameters 0 to 13 from the mask; mask 31 gives 3.
          c.OnScenarioMessage(id, id == SCENARIO_POPUP ? kind : int(mask % 14));
          // Fatal, and the four numbers printed are enough to build the failing list again.
          ASSERT_LE(c.m_nCount, 17u) << id << " " << mode << " " << mask << " " << kind;
          if (c.m_nCount > longest) longest = c.m_nCount;
          if (c.m_nTargetMode == ID_DMB_VIEW || mode == 4) {
            // Sent without a reset, so its two entries land on the list just built: 17 and 2 make
            // the limit of 19.
            c.OnScenarioMessage(SCENARIO_DMB_RESTORE, 0);
            ASSERT_LE(c.m_nCount, 19u) << id << " " << mode << " " << mask;
          }
        }
  }
  // The limit must also be reached, so a change that shortens the longest list shows up here. The
  // length was taken before the restore was added.
  EXPECT_EQ(longest, 17u);
}

}  // namespace
