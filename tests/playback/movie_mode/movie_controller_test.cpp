// The movie records and the movie buttons on the real window, touched in virtual time.
#include "movie_mode_fixture.h"

namespace {

using movietest::MovieTest;

// Adds two helpers to the movie fixture: one spaces taps out in virtual time, the other reads the
// saved record back, so tests can compare the settings in memory with those on disk.
class MovieControllerTest : public MovieTest {
 protected:
  // The clock moves on before the tap, so a lock left by the previous command has run out and
  // cannot swallow this one.
  void TapAfterLock(int x, int y) {
    Advance(1100);
    Tap(x, y);
  }
  // The bytes are copied only when the size matches exactly. A missing or short record returns a
  // default-constructed config, which then fails the caller's comparisons.
  GeneralMovieConfig SavedConfig() {
    GeneralMovieConfig c;
    std::string b = ReadRecord("GeneralMovieConfig.cfg");
    if (b.size() == sizeof c) std::memcpy(&c, b.data(), sizeof c);
    return c;
  }
};

TEST_F(MovieControllerTest, TheScreenWritesTheRecordBackWhenItIsBuilt) {
  g_GeneralMovieConfig.SetVolume(3);
  g_GeneralMovieConfig.SetRepeatMode(2);
  g_GeneralMovieConfig.SetLastFile(u"\\SDMMC DISK\\a.avi");
  // Destroying and initialising the window again makes the screen build afresh, which is what
  // triggers the write.
  g_MovieWnd.DestroyWindow();
  g_MovieView.Init(m_main);
  std::string bytes = ReadRecord("GeneralMovieConfig.cfg");
  // The size is asserted first because memcmp would read past the end of a shorter record.
  ASSERT_EQ(bytes.size(), 536u);
  EXPECT_EQ(std::memcmp(bytes.data(), &g_GeneralMovieConfig, 536), 0);
  EXPECT_EQ(g_MovieWnd.m_images[5].m_frameIndex, 2);  // the repeat picture
}

// Options and kept values are all set before the reset, so the checks can tell what button 15
// restores from what it leaves alone.
TEST_F(MovieControllerTest, ResettingTheOptionsKeepsVolumeMuteAndTheLastFile) {
  g_GeneralMovieConfig.SetRepeatMode(2);
  g_GeneralMovieConfig.SetSubtitleOn(0);
  g_GeneralMovieConfig.SetResumeOn(0);
  g_GeneralMovieConfig.SetVolume(3);
  g_GeneralMovieConfig.SetMute(1);
  g_GeneralMovieConfig.SetLastFile(u"\\SDMMC DISK\\a.avi");
  g_MovieTime.SetPosition(40);
  Press(5);
  Press(15);
  GeneralMovieConfig saved = SavedConfig();
  // The live record and the copy read from disk get the same checks, so a reset that is not saved
  // fails too.
  for (const GeneralMovieConfig* c : {&g_GeneralMovieConfig, &saved}) {
    EXPECT_EQ(c->GetRepeatMode(), 0u);
    EXPECT_EQ(c->IsSubtitleOn(), 1);
    EXPECT_EQ(c->IsResumeOn(), 1);
    EXPECT_EQ(c->GetVolume(), 3u);
    EXPECT_EQ(c->IsMute(), 1);
    EXPECT_EQ(std::u16string(c->GetLastFile()), u"\\SDMMC DISK\\a.avi");
  }
  EXPECT_EQ(g_MovieTime.GetPosition(), 0u);
  // Frame 0 is the picture of an option that is on, as both are after the reset.
  EXPECT_EQ(g_MovieWnd.m_images[6].m_frameIndex, 0);
  EXPECT_EQ(g_MovieWnd.m_images[7].m_frameIndex, 0);
}

// Reset() clears the screen mode and current folder and asks for a rescan, but the entries already
// in both lists stay.
TEST_F(MovieControllerTest, ResettingTheListsObjectKeepsItsLists) {
  CMediaItem a;
  a.m_path = u"\\SDMMC DISK\\a.avi";
  g_MovieData.m_playList.Add(a);
  g_MovieData.m_folderList.Add(a);
  g_MovieData.m_nScreenMode = 4;
  g_MovieData.SetCurrentFolder(CString(u"\\SDMMC DISK"));
  g_MovieData.Reset();
  EXPECT_EQ(g_MovieData.m_nScreenMode, 0u);
  EXPECT_TRUE(g_MovieData.m_currentFolder.IsEmpty());
  EXPECT_EQ(g_MovieData.NeedsRescan(), 1);
  EXPECT_EQ(g_MovieData.m_playList.GetCount(), 1);
  EXPECT_EQ(g_MovieData.m_folderList.GetCount(), 1);
}

// Three modes, 0 to 2: next from 2 gives 0 and previous from 0 gives 2. Each tap must also reach
// the saved record and the picture.
TEST_F(MovieControllerTest, RepeatButtonsWrapAround) {
  const struct {
    UINT from;
    POINT button;  // 18 next, 17 previous
    UINT to;
  } cases[] = {{2, {676, 213}, 0}, {0, {349, 213}, 2}, {0, {676, 213}, 1}, {1, {349, 213}, 0}};
  Press(5);
  for (const auto& c : cases) {
    g_GeneralMovieConfig.SetRepeatMode(c.from);
    TapAfterLock(int(c.button.x), int(c.button.y));
    EXPECT_EQ(g_GeneralMovieConfig.GetRepeatMode(), c.to) << c.from;
    EXPECT_EQ(SavedConfig().GetRepeatMode(), c.to);
    EXPECT_EQ(g_MovieWnd.m_images[5].m_frameIndex, int(c.to));
  }
}

// The range is 0 to 10. Mute is set before every tap, so the rows at 10 and 0 show that a tap
// unmutes even when the volume cannot move.
TEST_F(MovieControllerTest, VolumeButtonsClampAndUnmute) {
  const struct {
    UINT from;
    POINT button;  // 12 up, 13 down
    UINT to;
  } cases[] = {{10, {756, 123}, 10}, {0, {756, 327}, 0}, {4, {756, 123}, 5}, {4, {756, 327}, 3}};
  for (const auto& c : cases) {
    g_GeneralMovieConfig.SetVolume(c.from);
    g_GeneralMovieConfig.SetMute(1);
    TapAfterLock(int(c.button.x), int(c.button.y));
    EXPECT_EQ(g_GeneralMovieConfig.GetVolume(), c.to) << c.from;
    EXPECT_EQ(g_GeneralMovieConfig.IsMute(), 0);
    EXPECT_EQ(SavedConfig().IsMute(), 0);
    EXPECT_EQ(Label(3), std::to_string(c.to));
    EXPECT_EQ(g_MoviePlayCtl.GetVolume(), int(c.to));  // silent at 0
  }
}

// Two ways for the last file to be unusable: absent from the storage, where the play index stays
// -1, and present but outside the browsed list, where play falls back to entry 0.
TEST_F(MovieControllerTest, PlayWithoutAPlayableLastFile) {
  InsertCard();
  g_MovieController.m_nState = 4;
  PutMovie("SDMMC DISK/Movies/a.avi");
  WriteHostFile("SDMMC DISK/Movies/Sub/b.avi", "x");
  // No last file on the storage: nothing starts.
  g_GeneralMovieConfig.SetLastFile(u"\\SDMMC DISK\\Movies\\gone.avi");
  Browse(Device("SDMMC DISK/Movies"));
  TapAfterLock(150, 440);
  Advance(100);
  EXPECT_EQ(g_MovieController.m_nPlayIndex, -1);
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 0);
  // One the list lacks: entry 0, here the folder "Sub", which cannot start.
  g_GeneralMovieConfig.SetLastFile(PutBroken("SDMMC DISK/Other/c.avi").GetString());
  TapAfterLock(150, 440);
  Advance(100);
  EXPECT_EQ(g_MovieController.m_nPlayIndex, 0);
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 0);
  // The entry that could not start is marked -1 in the list, and the popup scenario is requested.
  EXPECT_EQ(g_MovieData.m_playList.GetAt(0)->m_playState, -1);
  ASSERT_FALSE(m_scenarios.empty());
  EXPECT_EQ(m_scenarios.back(), (Scenario{SCENARIO_POPUP, 13}));
}

// Each row prepares its condition, presses one button and expects exactly one scenario. State set
// by a row stays for the later ones, so reordering rows can change their outcome.
TEST_F(MovieControllerTest, CommandsThatLeaveTheMode) {
  const struct {
    UINT button;
    std::function<void()> before;
    Scenario expected;
  } cases[] = {
      {7, [] {}, {SCENARIO_MAINMENU, 0}},
      {10, [] {}, {SCENARIO_MUSIC, 0}},
      {11, [] {}, {SCENARIO_SETTING, 0}},
      {9, [] { g_GeneralConfigData.SetWarningOn(1); }, {SCENARIO_POPUP, 7}},
      {9, [] { g_GeneralConfigData.SetWarningOn(0); }, {SCENARIO_DMB, 0}},
      {8, [] { g_StorageStatus.SetSDCardPresent(0); }, {SCENARIO_POPUP, 0}},
      {8, [] { g_StorageStatus.SetSDCardPresent(1), g_StorageStatus.SetSDWriteProtected(1); }, {SCENARIO_POPUP, 12}},
      {14, [] { g_NavoController.m_nState = 4; }, {SCENARIO_NAVO, 0}},
      {14, [] { g_NavoController.m_nState = 0; }, {SCENARIO_MAINMENU, 0}},
  };
  for (const auto& c : cases) {
    c.before();
    // Cleared after the preparation, so only the press can account for the recorded scenario.
    m_scenarios.clear();
    Press(c.button);
    ASSERT_EQ(m_scenarios.size(), 1u) << c.button;
    EXPECT_EQ(m_scenarios[0], c.expected) << c.button;
  }
  // Back while a scenario runs is lost.
  g_ScenarioController.SetState(SCSTATE_RUNNING);
  m_scenarios.clear();
  // The last row left the same button leading to the main menu, so an empty list here is due to
  // the running state alone.
  Press(14);
  EXPECT_TRUE(m_scenarios.empty());
}

}  // namespace
