// The popup's own actions: the upgrade checks, the movie delete, the factory
// reset and the hidden service taps.
#include <gtest/gtest.h>

#include <set>

#include "kernel/files.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/avin.h"
#include "screens/avout.h"
#include "screens/popups.h"
#include "screens/service_access.h"
#include "screens/settings.h"
#include "unit_fixture.h"
#include "shell/messages.h"
#include "shell/navigation.h"
#include "shell/scenario.h"
#include "shell/storage.h"

namespace {
using shelltest::Bytes;

// Shared base of the popup tests. It drives the real popup controller through its buttons, keys
// and touches, then judges it by the messages posted to m_main, the scenario controller's state
// and the buttons left visible. The objects involved are globals, so a test that changes one has
// to put it back or rely on SetUp to do so.
class PopupActionsTest : public screenstest::ScreenUnitTest {
 protected:
  // The base comes first because the Init calls need m_main. The globals are assigned fresh
  // objects before Init, so no kind, return mode or tap step from an earlier test survives into
  // the new windows.
  void SetUp() override {
    ScreenUnitTest::SetUp();
    g_PopupView = PopupView();
    g_PopupController = PopupController();
    g_FBTView = FBTView();
    g_ScenarioController = ScenarioController();
    g_PopupView.Init(m_main);
    g_FBTView.Init(m_main);
    Own(g_PopupWnd);
    Own(g_FBTWnd);
  }
  // The disk size and the movie lists live outside the fixture, so they are emptied here;
  // otherwise the next test would start with this one's entries.
  void TearDown() override {
    platform::SetSimulatedDiskSpace(u"SDMMC DISK", 0, 0);
    g_MovieData.m_playList.Clear();
    g_MovieData.m_folderList.Clear();
    ScreenUnitTest::TearDown();
  }
  // Asks the window's buttons 0 to 28 and returns the indexes of the visible ones, so a test can
  // compare a whole layout at once and an extra button fails as surely as a missing one.
  static std::set<int> VisibleButtons() {
    std::set<int> out;
    for (int i = 0; i < 29; ++i)
      if (g_PopupWnd.m_buttons[i].IsVisible()) out.insert(i);
    return out;
  }
};

// --- the buttons' returns ---

int g_resets = 0;

// Each row presses one button on a blocked controller and checks what was posted, whether the
// block ended and how many board resets ran. The return mode picks the target: button 2 with mode
// 2 posts SCENARIO_SETTING with page 3, with mode 1 it posts SCENARIO_MAINMENU with 0.
TEST_F(PopupActionsTest, EachButtonPostsItsScenarioAndUnblocks) {
  platform::board::SetResetHandler([] { ++g_resets; });
  struct Row {
    UINT button;
    UINT origin;       // the mode the popup covered
    UINT returnMode;   // the view's return mode
    // For the movie error buttons this picks the scenario: 2 gives SCENARIO_MOVIE_LAYOUT, 4 gives
    // SCENARIO_MOVIE_PIP and 0 gives SCENARIO_MOVIE.
    UINT movieMode;    // the movie screen's mode
    int scenario;      // posted, or -1
    int parameter;
    // True expects SCSTATE_IDLE after the press; false expects the block to be still in place, as
    // for button 22, which posts nothing.
    bool unblocked;
    // Defaults to 0, so just the rows that expect the board's reset handler to run have to give
    // it.
    int resets = 0;
  } rows[] = {
      // Button 0 returns by the covered mode.
      {0, 8, 0, 0, SCENARIO_MOVIE, 0, true},      {0, 4, 0, 0, SCENARIO_DMB, 0, true},
      {0, 2, 0, 0, SCENARIO_SETTING, 0, true},    {0, 16, 0, 0, SCENARIO_MUSIC, 0, true},
      {0, 32, 0, 0, SCENARIO_PHOTO, 0, true},     {0, 64, 0, 0, SCENARIO_MAINMENU, 0, true},
      // NO on the reset, and its OK: back to the settings page shown, or the main menu.
      {2, 0, 2, 0, SCENARIO_SETTING, 3, true},    {2, 0, 1, 0, SCENARIO_MAINMENU, 0, true},
      {3, 0, 2, 0, SCENARIO_SETTING, 3, true, 1},
      {5, 0, 2, 0, SCENARIO_SETTING, 3, true},
      {6, 0, 2, 0, SCENARIO_SETTING, 3, true},    {6, 0, 1, 0, SCENARIO_MAINMENU, 0, true},
      {7, 0, 2, 0, -1, 0, false, 1},
      {8, 0, 0, 0, SCENARIO_DMB, 0, true},        {9, 0, 0, 0, SCENARIO_DMB_PIP, 0, true},
      {10, 0, 0, 0, SCENARIO_MOVIE, 0, true},     {11, 0, 0, 0, SCENARIO_MOVIE_PIP, 0, true},
      {12, 0, 0, 0, -1, 0, false, 1},
      // The movie errors: back to the movie in its layout, the half screen to its own.
      {14, 8, 0, 2, SCENARIO_MOVIE_LAYOUT, 0, true}, {14, 8, 0, 0, SCENARIO_MOVIE, 0, true},
      {15, 8, 0, 2, SCENARIO_MOVIE_LAYOUT, 0, true}, {16, 8, 0, 0, SCENARIO_MOVIE, 0, true},
      {18, 8, 0, 4, SCENARIO_MOVIE_PIP, 0, true}, {19, 8, 0, 4, SCENARIO_MOVIE_PIP, 0, true},
      {20, 8, 0, 4, SCENARIO_MOVIE_PIP, 0, true}, {21, 8, 0, 4, SCENARIO_MOVIE_PIP, 0, true},
      {22, 8, 0, 0, -1, 0, false},                {23, 8, 0, 0, -1, 0, false},
      {24, 0, 0, 0, SCENARIO_MAINMENU, 0, true},  {25, 0, 0, 0, SCENARIO_MAINMENU, 0, true},
      {26, 0, 0, 0, SCENARIO_SETTING, 0, true},   {28, 0, 2, 0, SCENARIO_SETTING, 4, true},
      {29, 0, 2, 0, -1, 0, false},
  };
  for (const Row& r : rows) {
    // Every row needs its own block: the button has to be what ends it, so an idle state left by
    // the row before would prove nothing.
    g_ScenarioController = ScenarioController();
    ASSERT_TRUE(g_ScenarioController.Block());
    g_nPopupOriginMode = r.origin;
    g_PopupView.m_nReturnMode = r.returnMode;
    // Page 3 is what the settings rows expect back as the parameter. Button 28 is the exception:
    // it posts 4 whatever page is stored here.
    g_SettingController.m_nPage = 3;
    g_MovieData.m_nScreenMode = r.movieMode;
    g_resets = 0;
    RunWithClock([&] { g_PopupController.OnButton(r.button); });
    // Taking the messages also empties the queue of them, so the next row counts its own posts
    // alone.
    std::vector<MSG> posts = TakePosts(WM_SCENARIO);
    if (r.scenario < 0) {
      EXPECT_TRUE(posts.empty()) << r.button;
    } else {
      ASSERT_EQ(posts.size(), 1u) << r.button << " from " << r.origin;
      EXPECT_EQ(posts[0].wParam, WPARAM(r.scenario)) << r.button << " from " << r.origin;
      EXPECT_EQ(posts[0].lParam, LPARAM(r.parameter)) << r.button << " from " << r.origin;
    }
    EXPECT_EQ(g_ScenarioController.GetState(), UINT(r.unblocked ? SCSTATE_IDLE : SCSTATE_BLOCKED)) << r.button;
    EXPECT_EQ(g_resets, r.resets) << r.button;
    // A movie error button can leave a movie timer running on m_main; it is stopped here so that
    // it can't fire during a later row.
    for (UINT t : {5107u, 5108u, 5188u}) KillTimer(m_main, t);
  }
  // The handler is global to the board, so it is taken out before the test ends.
  platform::board::SetResetHandler(nullptr);
}

// Shows each kind, presses OK on the remote and expects the outcome of that kind's button. Kinds
// such as 4, 8 and 10 expect no post, no reset and a block that stays.
TEST_F(PopupActionsTest, TheRemoteOkActsAsEachKindsButton) {
  platform::board::SetResetHandler([] { ++g_resets; });
  struct Row {
    UINT kind;
    UINT movieMode;
    int scenario;  // posted, or -1
    int parameter;
    int resets;
    // Zero skips the timer checks; the movie errors give 5107 for kind 13 and 5108 for kind 14.
    UINT playTimer = 0;  // the movie timer armed, if any
  } rows[] = {
      {0, 0, SCENARIO_MAINMENU, 0, 0},       {1, 0, SCENARIO_SETTING, 3, 1},  // the reset-done OK
      {5, 0, SCENARIO_SETTING, 3, 0},        {6, 0, -1, 0, 1},
      {7, 0, SCENARIO_DMB, 0, 0},            {9, 0, SCENARIO_MOVIE, 0, 0},
      {11, 0, -1, 0, 1},                     {13, 4, SCENARIO_MOVIE_PIP, 0, 0, 5107},
      {13, 0, SCENARIO_MOVIE, 0, 0, 5107},   {14, 2, SCENARIO_MOVIE_LAYOUT, 0, 0, 5108},
      {4, 0, -1, 0, 0},                      {8, 0, -1, 0, 0},
      {10, 0, -1, 0, 0},                     {12, 0, -1, 0, 0},
      {15, 4, -1, 0, 0},                     {17, 0, -1, 0, 0},
      {19, 0, -1, 0, 0},                     {22, 0, -1, 0, 0},
  };
  for (const Row& r : rows) {
    g_ScenarioController = ScenarioController();
    ASSERT_TRUE(g_ScenarioController.Block());
    g_nPopupOriginMode = 1;
    g_PopupController.ShowLayout(r.kind);
    // The kind stays the same while the layout changes from the question to its result, so OK must
    // follow the result's button 3: one reset and a return to settings page 3.
    if (r.kind == POPUP_RESET_SETTING) g_PopupView.ShowResetDoneLayout();
    // Showing this kind leaves the return mode as it was, so it is set by hand; with 2 the OK goes
    // back to the settings page and not to the main menu.
    if (r.kind == POPUP_UPGRADE_NO_SDCARD) g_PopupView.m_nReturnMode = 2;
    g_SettingController.m_nPage = 3;
    g_MovieData.m_nScreenMode = r.movieMode;
    // OnOkKey acts only while the current mode is the popup's, as the end of this test shows with
    // mode 1.
    g_GeneralConfigData.SetCurrentMode(ID_POPUP_VIEW);
    g_resets = 0;
    for (UINT t = 5086; t <= 5108; ++t) KillTimer(m_main, t);  // the auto-close stays out of the way
    // Armed after the sweep above, which covers these two numbers as well. It gives the OK key a
    // running auto-close to stop: 5091 for kind 13, 5092 for kind 14.
    if (r.kind == 13 || r.kind == 14) SetTimer(m_main, r.kind == 13 ? 5091 : 5092, 3000, nullptr);
    RunWithClock([] { g_PopupController.OnOkKey(); });
    std::vector<MSG> posts = TakePosts(WM_SCENARIO);
    if (r.scenario < 0) {
      EXPECT_TRUE(posts.empty()) << r.kind;
    } else {
      ASSERT_EQ(posts.size(), 1u) << r.kind;
      EXPECT_EQ(posts[0].wParam, WPARAM(r.scenario)) << r.kind;
      EXPECT_EQ(posts[0].lParam, LPARAM(r.parameter)) << r.kind;
    }
    EXPECT_EQ(g_resets, r.resets) << r.kind;
    // The block is checked just for the kinds on which the key has no effect at all; a row that
    // expects a reset is judged by the reset count.
    if (r.scenario < 0 && r.resets == 0) EXPECT_EQ(g_ScenarioController.GetState(), UINT(SCSTATE_BLOCKED)) << r.kind;
    // A movie error's own auto-close is gone; the movie goes on by its play timer.
    platform::clock::Advance(3000);
    // The clock has moved by the full 3000 ms of the auto-close, so an auto-close that was still
    // armed would be in this set. For kind 13 the set must hold 5107 and must not hold 5091.
    std::set<UINT_PTR> fired;
    for (const MSG& m : TakePosts(WM_TIMER)) fired.insert(m.wParam);
    if (r.playTimer) {
      EXPECT_TRUE(fired.count(r.playTimer)) << r.kind;
      EXPECT_FALSE(fired.count(r.kind == 13 ? 5091 : 5092)) << r.kind;
    }
    // The wider range takes in the movie's play timers too. The queue is drained after the kill,
    // so a timer message already posted isn't counted for the next row.
    for (UINT t = 5086; t <= 5188; ++t) KillTimer(m_main, t);
    TakePosts(WM_TIMER);
  }
  // Outside the popup's mode the key does nothing.
  g_ScenarioController = ScenarioController();
  ASSERT_TRUE(g_ScenarioController.Block());
  // This kind posts SCENARIO_DMB when the popup's mode is current, so the silence that follows
  // comes from the mode and not from the kind.
  g_PopupController.ShowLayout(POPUP_DMB_WARNING);
  g_GeneralConfigData.SetCurrentMode(1);
  g_PopupController.OnOkKey();
  EXPECT_TRUE(TakePosts(WM_SCENARIO).empty());
  EXPECT_EQ(g_ScenarioController.GetState(), UINT(SCSTATE_BLOCKED));
  for (UINT t = 5086; t <= 5099; ++t) KillTimer(m_main, t);
  platform::board::SetResetHandler(nullptr);
}

// --- the upgrade start ---

class UpgradeTest : public PopupActionsTest {
 public:
  // Writes the unit's own INFO.txt. The checks depend on the version in its first line and on the
  // folder name in its fourth, which says where on the card the package is looked for.
  void Installed(const std::string& version, const std::string& folder = "LT900") {
    WriteHostFile("ResidentFlash/System/INFO.txt", version + "\nx\nLT900 " + version + "\n" + folder + "\n");
  }
  // Writes the package's INFO.txt on the card, with the version in the first line and the
  // package's size in megabytes in the fifth. The folder must match the one given to Installed, or
  // the package isn't found.
  void Card(const std::string& version, int megabytes, const std::string& folder = "LT900") {
    WriteHostFile("SDMMC DISK/" + folder + "/INFO.txt", version + "\nx\ny\nz\n" + std::to_string(megabytes) + "\n");
  }
  // Removes the card's whole tree and, on the unit's side, INFO.txt alone. Writing .keep brings
  // the card's directory back, so the card is there but empty.
  void RemoveDirectoryTree() {
    hutest::RunCommand("rm -rf '" + HostPath("SDMMC DISK") + "' '" + HostPath("ResidentFlash/System/INFO.txt") + "'");
    WriteHostFile("SDMMC DISK/.keep", "");
  }
  // Goes through the confirm popup and its YES button, the way a user starts the upgrade, so the
  // checks and the result layout run together.
  void Upgrade() {
    g_PopupController.ShowLayout(POPUP_UPGRADE_CONFIRM);
    RunWithClock([] { g_PopupController.OnButton(ID_BTN_UPGRADE_YES); });
  }
  static const std::set<int> kCannot, kLocked, kStarted;
};
// The buttons visible after each outcome: a failed check shows 6 and 13, a write-protected card 13
// alone, a started upgrade 7 alone.
const std::set<int> UpgradeTest::kCannot{6, 13}, UpgradeTest::kLocked{13}, UpgradeTest::kStarted{7};

// Each row breaks one condition of the upgrade. The kind must stay POPUP_UPGRADE_CONFIRM behind
// the result, because the OK key on the result depends on it.
TEST_F(UpgradeTest, EachFailedCheckShowsItsResultAndStartsNothing) {
  // The mapping makes a start of Upvane.exe leave its arguments in a note file, so the absence of
  // upvane.args after the loop shows that no row started it.
  std::string note = MapArgsNote(u"\\ResidentFlash\\System\\Upvane.exe", "upvane");
  // 2000 MB are free. A package of 2000 MB is refused and one of 1999 MB passes, so the free space
  // must be greater than the package. The ull suffix matters: 4000 shifted by 20 is 4194304000,
  // too large for a 32-bit int.
  platform::SetSimulatedDiskSpace(u"SDMMC DISK", 4000ull << 20, 2000ull << 20);
  struct Row {
    const char* what;
    // The setups get the fixture as an argument since they capture nothing. They reach its helpers
    // through a base class reference, which C++ allows here only because those helpers are public.
    std::function<void(UpgradeTest&)> setup;
    std::set<int> result;
  } rows[] = {
      {"no package folder", [](UpgradeTest& t) { t.Installed("1.0.0.0"); }, kCannot},
      {"older", [](UpgradeTest& t) { t.Installed("2.0.0.0"), t.Card("1.9.9.9", 10); }, kCannot},
      {"equal", [](UpgradeTest& t) { t.Installed("2.0.0.0"), t.Card("2.0.0.0", 10); }, kCannot},
      {"card without INFO.txt",
       [](UpgradeTest& t) { t.Installed("1.0.0.0"), t.Card("2.0.0.0", 10), DeleteFileW(u"\\SDMMC DISK\\LT900\\INFO.txt"); },
       kCannot},
      {"locked",
       [](UpgradeTest& t) { t.Installed("1.10.0.0"), t.Card("2.0.0.0", 10), g_StorageStatus.SetSDWriteProtected(1); },
       kLocked},
      {"space equal to the package",
       [](UpgradeTest& t) { t.Installed("1.10.0.0"), t.Card("2.0.0.0", 2000); }, kCannot},
      {"folder named by the unit missing",
       [](UpgradeTest& t) { t.Installed("1.0.0.0", "PKG"), t.Card("2.0.0.0", 10); }, kCannot},
  };
  for (const Row& r : rows) {
    RemoveDirectoryTree();
    g_StorageStatus = StorageStatus();
    // Set on a fresh status before the row's setup runs, so that the setup can add its own fault,
    // such as the write protection, without having it wiped.
    g_StorageStatus.SetSDCardPresent(1);
    r.setup(*this);
    Upgrade();
    EXPECT_EQ(VisibleButtons(), r.result) << r.what;
    EXPECT_EQ(g_PopupView.m_nKind, UINT(POPUP_UPGRADE_CONFIRM)) << r.what;
  }
  EXPECT_FALSE(HostExists("upvane.args"));
}

TEST_F(UpgradeTest, PassingChecksStartUpvaneAndTakeTheCardsInfoAway) {
  std::string note = MapArgsNote(u"\\ResidentFlash\\System\\Upvane.exe", "upvane");
  platform::SetSimulatedDiskSpace(u"SDMMC DISK", 4000ull << 20, 2000ull << 20);
  g_StorageStatus.SetSDCardPresent(1);
  Installed("1.10.0.0");
  Card("2.0.0.0", 1999);
  Upgrade();
  // The started program writes the note in its own time, so the test waits for it; the note also
  // shows that the single argument is 1.
  EXPECT_EQ(WaitForFile(note), "[1]");
  EXPECT_EQ(VisibleButtons(), kStarted);
  // A successful start takes the package's INFO.txt off the card, and the package folder without
  // that file fails the checks, as the rows above show.
  EXPECT_FALSE(HostExists("SDMMC DISK/LT900/INFO.txt"));
  EXPECT_EQ(g_PopupView.m_nKind, UINT(POPUP_UPGRADE_CONFIRM));
}

// The result layout keeps the confirm kind, so OK acts as YES again and not as a way out. The
// first run fails for want of a package; the second finds one and starts.
TEST_F(UpgradeTest, TheRemoteOkAfterAResultRunsTheChecksAgain) {
  std::string note = MapArgsNote(u"\\ResidentFlash\\System\\Upvane.exe", "upvane");
  platform::SetSimulatedDiskSpace(u"SDMMC DISK", 4000ull << 20, 2000ull << 20);
  g_StorageStatus.SetSDCardPresent(1);
  Installed("1.0.0.0");
  Upgrade();
  ASSERT_EQ(VisibleButtons(), kCannot);
  // Newer in the last field alone, which is enough to pass.
  Card("1.0.0.1", 1);
  g_GeneralConfigData.SetCurrentMode(ID_POPUP_VIEW);
  RunWithClock([] { g_PopupController.OnOkKey(); });
  EXPECT_EQ(WaitForFile(note), "[1]");
  EXPECT_EQ(VisibleButtons(), kStarted);
}

// --- the movie delete ---

class MovieDeleteTest : public PopupActionsTest {
 protected:
  // Files a.avi, b.avi, ... in folder, in both lists, the current one at `current`.
  void Files(const std::string& folder, int n, int current, bool sameFolderInAll = true) {
    for (int i = 0; i < n; ++i) {
      std::string name = std::string(1, char('a' + i)) + ".avi";
      WriteHostFile("SDMMC DISK/" + folder + "/" + name, "movie");
      CMediaItem item;
      item.m_kind = 1;
      item.m_path = Wide("\\SDMMC DISK\\" + folder + "\\" + name);
      g_MovieData.m_playList.Add(item);
      // Changed between the two Adds, so that just the folder list names the other folder. No file
      // is written there, as these entries serve only for the folder comparison.
      if (!sameFolderInAll) item.m_path = Wide("\\SDMMC DISK\\other\\" + name);
      g_MovieData.m_folderList.Add(item);
    }
    g_MovieData.m_playList.BuildOrder(FALSE);
    g_MovieData.m_folderList.BuildOrder(FALSE);
    // Only the play list gets a current entry, and it is the one DeleteCurrentMovie goes by; -1
    // leaves it without one.
    g_MovieData.m_playList.SetCurrent(current);
  }
  static int Count(CMediaList& l) { return l.GetCount(); }
  // Widens char by char, which is right for ASCII names only; the paths built here hold nothing
  // else.
  static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
};

// With a, b and c in the lists and index 1 current, b.avi goes from the card and from both lists,
// and the current index steps back from 1 to 0.
TEST_F(MovieDeleteTest, DeletesTheCurrentFileAndItsEntries) {
  Files("films", 3, 1);
  EXPECT_TRUE(g_PopupController.DeleteCurrentMovie());
  EXPECT_FALSE(HostExists("SDMMC DISK/films/b.avi"));
  EXPECT_EQ(Count(g_MovieData.m_playList), 2);
  EXPECT_EQ(Count(g_MovieData.m_folderList), 2);  // same folder: the all-files entry goes too
  EXPECT_EQ(g_MovieData.m_playList.GetCurrent(), 0);
}

// The folder list's paths lie in another folder, so its three entries stay although one has the
// same file name as the deleted movie.
TEST_F(MovieDeleteTest, AllFilesListStaysWhenItShowsAnotherFolder) {
  Files("films", 3, 2, false);
  EXPECT_TRUE(g_PopupController.DeleteCurrentMovie());
  EXPECT_EQ(Count(g_MovieData.m_playList), 2);
  EXPECT_EQ(Count(g_MovieData.m_folderList), 3);
}

// Once the play list is empty the folder list is left as it was: its one entry remains, although
// it names the file just deleted.
TEST_F(MovieDeleteTest, TheLastFileLeavesAnEmptyListAndTheRestAlone) {
  Files("films", 1, 0);
  EXPECT_TRUE(g_PopupController.DeleteCurrentMovie());
  EXPECT_EQ(Count(g_MovieData.m_playList), 0);
  EXPECT_EQ(Count(g_MovieData.m_folderList), 1);
  EXPECT_FALSE(HostExists("SDMMC DISK/films/a.avi"));
}

// The delete must succeed on the card before a list is touched. Without a current entry it returns
// false at once; with one, a failed delete returns false and both lists keep their two entries.
TEST_F(MovieDeleteTest, NoCurrentItemOrAFileThatStaysChangesNothing) {
  Files("films", 2, -1);
  EXPECT_FALSE(g_PopupController.DeleteCurrentMovie());
  EXPECT_EQ(Count(g_MovieData.m_playList), 2);
  EXPECT_TRUE(HostExists("SDMMC DISK/films/a.avi"));
  g_MovieData.m_playList.SetCurrent(0);
  ASSERT_EQ(std::remove(HostPath("SDMMC DISK/films/a.avi").c_str()), 0);
  // A directory under the movie's name makes the file delete fail while the path still exists,
  // which needs no change of access rights.
  ASSERT_EQ(mkdir(HostPath("SDMMC DISK/films/a.avi").c_str(), 0755), 0);  // not a file: the delete fails
  EXPECT_FALSE(g_PopupController.DeleteCurrentMovie());
  EXPECT_EQ(Count(g_MovieData.m_playList), 2);
  EXPECT_EQ(Count(g_MovieData.m_folderList), 2);
}

TEST_F(MovieDeleteTest, DelOnTheBackwardErrorGoesOnForward) {
  Files("films", 2, 0);
  g_PopupController.ShowLayout(POPUP_MOVIE_ERROR_PREV);
  ASSERT_TRUE(g_ScenarioController.Block());
  // Clears timer messages queued so far, so the set collected below holds what comes after the
  // press.
  TakePosts(WM_TIMER);
  g_PopupController.OnButton(17);
  EXPECT_EQ(Count(g_MovieData.m_playList), 1);
  EXPECT_EQ(g_ScenarioController.GetState(), UINT(SCSTATE_IDLE));
  // The movie controller's forward timer is armed, not the backward one.
  platform::clock::Advance(20);
  MSG m;
  std::set<UINT_PTR> fired;
  while (PeekMessageW(&m, m_main, WM_TIMER, WM_TIMER, PM_REMOVE)) fired.insert(m.wParam);
  EXPECT_TRUE(fired.count(5107));
  EXPECT_FALSE(fired.count(5108));
  KillTimer(m_main, 5107);
  TakePosts(WM_SCENARIO);
}

// --- the factory reset ---

std::string GeneralDefaults() {
  // The expected bytes of GeneralConfigData.cfg, set offset by offset and not through the config
  // class, so that a moved field or a changed default fails the comparison.
  Bytes b(136);
  b.U32(4, 2);
  const float presets[6] = {87.5f, 89.9f, 92.9f, 98.9f, 104.9f, 108.0f};
  // Six floats of four bytes each: the first at 16, the last at 16 + 4 * 5 = 36, ending at 40.
  for (int i = 0; i < 6; ++i) b.F32(16 + 4 * i, presets[i]);
  b.U32(44, 8).U32(48, 8).U32(52, 5).U32(56, 8).U32(60, 7);
  b.U32(76, 0xFFFFFFFFu).U32(80, 5000).U8(88, 1).U32(92, 8).U32(100, 8).U8(105, 1);
  b.U8(110, 1).U8(111, 1).U32(112, 1).U8(120, 1);
  return b.data;
}

// A window procedure is a plain function without access to the fixture, so the codes it receives
// are kept in a global, cleared in SetUp.
std::vector<UINT> g_navoCodes;
// Records the code of each WM_COPYDATA and answers 1 for handled. The structure is valid only
// during the call, so its value is copied out and the pointer isn't kept.
LRESULT CALLBACK NavoProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(l);
    g_navoCodes.push_back(UINT(copy->dwData));  // the command's code
    return 1;
  }
  return DefWindowProcW(h, msg, w, l);
}

class FactoryResetTest : public PopupActionsTest {
 protected:
  // Puts every stored setting away from its default and saves it, so that a default found
  // afterwards must have been written by the reset. The reset popup is shown last, ready for its
  // YES button.
  void SetUp() override {
    PopupActionsTest::SetUp();
    g_AVOutController = AVOutController();
    g_AVOutController.Init(m_main);
    Own(g_AVOutWnd);
    g_navoCodes.clear();
    // The adjusted parking.dat in DataStorage has different text, so the test can tell whether the
    // reset copied this factory picture over it.
    WriteHostFile("ResidentFlash/System/Images/Rearguide/parking.dat", "factory guide picture");
    for (const char* f : {"CalibrationDataNormal.txt", "CalibrationDataUpset.txt", "TDmbCh_HR640_V1030K.dat",
                          "TPegCh_HR640_V1030K.dat", "TDScan_HR640_V1030K.dat", "TPScan_HR640_V1030K.dat"})
      WriteHostFile(std::string("DataStorage/") + f, "x");
    // Changed settings everywhere.
    g_ShellManager.LoadAllConfigs();
    g_GeneralConfigData.SetVolume(2);
    g_GeneralConfigData.SetParkingLineOn(0);
    g_ShellManager.SaveGeneralConfig();
    g_MainThemeConfig.SetTheme(3);
    g_ShellManager.SaveMainThemeConfig();
    g_GeneralMusicConfig.SetVolume(3);
    g_GeneralMusicConfig.SetMute(1);
    g_GeneralMusicConfig.SetShuffle(1);
    g_ShellManager.SaveGeneralMusicConfig();
    g_GeneralMovieConfig.SetVolume(2);
    g_GeneralMovieConfig.SetRepeatMode(2);
    g_ShellManager.SaveGeneralMovieConfig();
    // The 90 and 500 differ from the 67 and 473 expected after the reset; the two heights of 120
    // are the same before and after.
    g_SavedGuideLinePos = GUIDE_LINE_POS{90, 120, 500, 120, 3};
    g_ShellManager.SaveTrackmarkSetting();
    WriteHostFile("DataStorage/parking.dat", "adjusted picture");
    g_AVOutController.OnMessage(9754, 6, 0);
    g_PopupController.ShowLayout(POPUP_RESET_SETTING);
  }
  // The board's log is cleared just before the press, so calls made during SetUp don't count
  // towards the reset's.
  void Reset() {
    platform::board::ClearCallLog();
    RunWithClock([] { g_PopupController.OnButton(ID_POPUP_BTN_RESET_SETTING_YES); });
  }
};

TEST_F(FactoryResetTest, LeavesTheDefaultRecordsAndTheResetDoneLayout) {
  const uint64_t before = platform::clock::NowMs();
  Reset();
  // Measured on the virtual clock. The reset waits 4000 ms or more when the navigation window
  // exists, so less than that shows the wait was skipped.
  EXPECT_LT(platform::clock::NowMs() - before, 4000u);  // no navigation window: no wait for it
  EXPECT_EQ(ReadHostFile("DataStorage/GeneralConfigData.cfg"), GeneralDefaults());
  EXPECT_EQ(ReadHostFile("DataStorage/MainThemeConfig.cfg"), Bytes(4).U32(0, 1).data);
  EXPECT_EQ(ReadHostFile("DataStorage/PhotoData.cfg"), Bytes(64).data);
  EXPECT_EQ(ReadHostFile("DataStorage/MusicTime.cfg"), Bytes(8).data);
  EXPECT_EQ(ReadHostFile("DataStorage/MovieTime.cfg"), Bytes(8).data);
  EXPECT_EQ(ReadHostFile("DataStorage/GeneralMovieConfig.cfg"), Bytes(536).U8(4, 1).U8(5, 1).U32(8, 8).data);
  EXPECT_EQ(ReadHostFile("DataStorage/GeneralMusicConfig.cfg"), Bytes(540).U32(532, 8).data);
  EXPECT_EQ(ReadHostFile("DataStorage/TrackmarkSetting.cfg"),
            Bytes(24).U32(0, 67).U32(4, 120).U32(8, 473).U32(12, 120).data);
  EXPECT_EQ(ReadHostFile("DataStorage/AVOutConfig.cfg"), Bytes(16).U32(0, 1).U32(8, 5).U32(12, 5).data);
  EXPECT_EQ(ReadHostFile("DataStorage/parking.dat"), "factory guide picture");
  for (const char* f : {"CalibrationDataNormal.txt", "CalibrationDataUpset.txt", "TDmbCh_HR640_V1030K.dat",
                        "TPegCh_HR640_V1030K.dat", "TDScan_HR640_V1030K.dat", "TPScan_HR640_V1030K.dat"})
    EXPECT_FALSE(HostExists(std::string("DataStorage/") + f)) << f;
  EXPECT_EQ(g_SettingController.m_nAfterReset, 1u);
  EXPECT_EQ(VisibleButtons(), std::set<int>{3});
  EXPECT_EQ(g_PopupView.m_nKind, UINT(POPUP_RESET_SETTING));
  EXPECT_TRUE(g_navoCodes.empty());
  // The parking picture on disk has been replaced, and the board must be told exactly once to take
  // up the new one.
  std::vector<std::string> reloads = BoardCalls("ChangeParkingLine");
  EXPECT_EQ(reloads.size(), 1u);
}

TEST_F(FactoryResetTest, TheNavigationWindowIsToldToCloseFirst) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &NavoProc;
  wc.lpszClassName = u"NavoStandIn";
  RegisterClassW(&wc);
  HWND navo = CreateWindowExW(0, u"NavoStandIn", u"Navo", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(navo, nullptr);
  // Adopting this very process makes the window created above count as the navigation program's
  // own.
  ASSERT_TRUE(g_NavoController.m_peers.Adopt(GetCurrentProcessId()));  // the program the shell started
  const uint64_t before = platform::clock::NowMs();
  Reset();
  EXPECT_GE(platform::clock::NowMs() - before, 4000u);
  EXPECT_EQ(g_navoCodes, std::vector<UINT>{1224});
  DestroyWindow(navo);
  // The peers are global; left in place, they would keep this process listed as the navigation
  // program in later tests.
  g_NavoController.m_peers.Clear();
}

TEST_F(FactoryResetTest, TheMusicScreenComesBackEmptyAtTheDefaultVolume) {
  g_MusicView.Init(m_main);
  Own(g_MusicWnd);
  g_MusicView.SetTitle(CString(u"Song"));
  g_MusicView.SetArtist(CString(u"Singer"));
  g_MusicPlayCtl.SetVolume(3);
  // Both lists get an entry with a mark, so an empty list afterwards is the work of the reset.
  for (CMediaList* list : {&g_MusicData.m_playList, &g_MusicData.m_folderList}) {
    CMediaItem item;
    item.m_path = u"\\SDMMC DISK\\Music\\a.mp3";
    list->Add(item);
    g_ShellManager.SetMediaItemMark(list, 0, 1);
  }
  // These three start opposite to what the reset must leave: no rescan needed, layout 1 and the
  // play list on show, against a rescan, layout 0 and the folder list.
  g_MusicData.SetNeedsRescan(0);
  g_MusicData.m_nLayout = 1;
  g_MusicWnd.m_list.SetMediaList(&g_MusicData.m_playList);
  Reset();
  EXPECT_EQ(g_MusicPlayCtl.GetVolume(), 8);
  EXPECT_EQ(g_GeneralMusicConfig.GetVolume(), 8u);
  EXPECT_EQ(g_GeneralMusicConfig.IsMute(), 0);
  for (UINT label : {2u, 3u, 6u}) {
    CString text;
    g_MusicWnd.m_labels[label].GetText(text);
    EXPECT_TRUE(text.IsEmpty()) << label;
  }
  EXPECT_EQ(g_MusicData.m_playList.GetCount(), 0);
  EXPECT_EQ(g_MusicData.m_folderList.GetCount(), 0);
  EXPECT_EQ(g_MusicWnd.m_list.GetMediaList(), &g_MusicData.m_folderList);
  EXPECT_EQ(g_MusicData.NeedsRescan(), 1);
  EXPECT_EQ(g_MusicData.m_nLayout, 0u);
  EXPECT_EQ(g_MusicWnd.GetButtonImageSetIndex(6), 1);  // the play picture
}

// --- the hidden service taps ---

TEST_F(PopupActionsTest, TheStampSequenceOnTheResetPopupStampsAndShowsTheDate) {
  g_ServiceAccess.SetDefaults();
  // The middle of each zone of the setting's touch band.
  auto tap = [](int zone) {
    // Splits the band into three equal zones and taps the middle of one: in a band 600 wide the
    // taps fall 100, 300 and 500 from its left edge.
    const RECT& b = service_access::kSequenceBand;
    const int third = (b.right - b.left) / 3;
    g_PopupController.OnMessage(9701, b.left + zone * third + third / 2, (b.top + b.bottom) / 2);
  };
  auto run = [&](std::initializer_list<int> zones) {
    for (int z : zones) tap(z);
  };
  const BYTE* seq = g_ServiceAccess.stampSequence;
  g_PopupController.ShowLayout(POPUP_UPGRADE_CONFIRM);
  run({seq[0], seq[1], seq[2], seq[3]});
  EXPECT_FALSE(HostExists("NandArea_WriteData.bin"));  // only on the reset popup

  g_PopupController.ShowLayout(POPUP_RESET_SETTING);
  // Three right taps and a miss put the step back to 0. The three that follow therefore reach only
  // the third step, and it takes the fourth to write the file.
  run({seq[0], seq[1], seq[2]});
  g_PopupController.OnMessage(9701, 400, 100);  // outside the band: back to the start
  EXPECT_EQ(g_PopupController.m_nTapStep, 0u);
  run({seq[0], seq[1], seq[2]});
  EXPECT_FALSE(HostExists("NandArea_WriteData.bin"));
  run({seq[3]});
  // Finishing the sequence also goes back to the start, so the next stamp needs all four taps
  // again.
  EXPECT_EQ(g_PopupController.m_nTapStep, 0u);
  EXPECT_EQ(ReadHostFile("NandArea_WriteData.bin").size(), 20u);
  EXPECT_TRUE(IsWindowVisible(g_FBTWnd.m_hWnd));
}

TEST_F(PopupActionsTest, TheUnitsOwnStampSequenceTakesThePlaceOfTheDefault) {
  WriteHostFile("ResidentFlash/System/ServiceAccess.txt", "stamp_sequence=1,0,1,2\n");
  ASSERT_TRUE(g_ServiceAccess.Load());
  g_PopupController.ShowLayout(POPUP_RESET_SETTING);
  // The digits 1, 0, 1, 2 are the middle, left, middle and right zones, hence the x values 400,
  // 100, 400 and 700; y 440 lies inside the band.
  for (int x : {400, 100, 400, 700}) g_PopupController.OnTouch(x, 440);
  EXPECT_TRUE(HostExists("NandArea_WriteData.bin"));
  g_ServiceAccess.SetDefaults();
}

}  // namespace
