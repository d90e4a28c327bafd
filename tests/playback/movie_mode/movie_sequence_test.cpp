// The playback sequence with the real player on movies made by ffmpeg: starts,
// the repeat modes, failed starts and their popups, the resume point, seeking
// and deleting. The end of a file is the player's complete report, given here.
#include "movie_mode_fixture.h"

namespace {

using movietest::MovieTest;

// Drives the controller, lists and player through their globals. A test writes real files on the
// card with Folder, starts one with Touch or Press, moves the clock with Advance and reads the
// globals afterwards.
class MovieSequenceTest : public MovieTest {
 public:
  void SetUp() override {
    MovieTest::SetUp();
    InsertCard();
    g_MovieController.m_nState = 4;
  }
  // Files (and folders holding a movie) in "SDMMC DISK/Movies", the folder browsed.
  void Folder(const std::vector<std::string>& names, int seconds = 3) {
    for (const std::string& n : names) {
      // The dot is tested first, so a name without one becomes a folder with a movie inside, even
      // if it starts with broken. rfind at position 0 can match at index 0 alone, which makes it a
      // starts-with test.
      if (n.find('.') == std::string::npos) PutMovie("SDMMC DISK/Movies/" + n + "/in.avi", seconds);
      else if (n.rfind("broken", 0) == 0) PutBroken("SDMMC DISK/Movies/" + n);
      else PutMovie("SDMMC DISK/Movies/" + n, seconds);
    }
    Browse(Device("SDMMC DISK/Movies"));
  }
  // A touch on list entry i as the list posts it, and the 10 ms until it plays.
  void Touch(int index) {
    Advance(1100);
    g_MovieController.OnMessage(WM_MOVIE_FILE_ENTRY, WPARAM(index), 0);
    Advance(20);
  }
  std::string LastName() {
    // With no backslash rfind gives npos, and npos + 1 wraps to 0, so the whole string is kept; an
    // empty last file gives an empty name. From \SDMMC DISK\Movies\b.avi it takes b.avi.
    std::u16string last = g_GeneralMovieConfig.GetLastFile();
    return WideToUtf8(last.substr(last.rfind(u'\\') + 1).c_str());
  }
  std::vector<int> States() {
    std::vector<int> out;
    CMediaListLock hold(g_MovieData.m_playList);
    // A state of -1 marks an entry that was passed over: a folder, or a file whose start failed.
    for (int i = 0; i < g_MovieData.m_playList.GetCount(); ++i) out.push_back(g_MovieData.m_playList.GetAt(i)->m_playState);
    return out;
  }
  bool PlaySymbol() { return g_MovieWnd.m_buttons[1].GetImageSetIndex() == 1; }
};

TEST_F(MovieSequenceTest, ATouchedEntryStartsAndBecomesTheLastFile) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  Folder({"a.avi", "b.avi"});
  Touch(1);
  ASSERT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  EXPECT_EQ(LastName(), "b.avi");
  EXPECT_EQ(U32(ReadRecord("GeneralMovieConfig.cfg"), 0), 0u);
  // The record holds the name in UTF-16, low byte first, so the letters are searched with zero
  // bytes between them. The length 9 is given because a string built from the bare literal would
  // end at the first zero.
  EXPECT_NE(ReadRecord("GeneralMovieConfig.cfg").find(std::string("b\0.\0a\0v\0i", 9)), std::string::npos);
  EXPECT_EQ(Marked(g_MovieData.m_folderList), std::vector<int>{1});
  EXPECT_EQ(g_MovieData.m_playList.GetCurrent(), 1);
  EXPECT_EQ(g_MovieTime.GetDuration(), 3u);
  EXPECT_FALSE(PlaySymbol());
  EXPECT_EQ(Label(4), "b.avi");
  // The first frame places the video; 300 ms later the key-colour hole opens.
  ASSERT_TRUE(PumpUntil([] { return g_MovieController.m_bVideoHidden == 0; }));
  Advance(300);
  EXPECT_EQ(g_MovieWnd.m_animation.GetMode(), ANIM_MODE_VIDEO);
  EXPECT_EQ(g_MovieController.m_bShown, 0);
}

TEST_F(MovieSequenceTest, EndOfAFileByRepeatMode) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  // Each row gives the repeat mode, the entry to touch and what must hold afterwards. The list
  // reads Sub at 0, a.avi at 1 and b.avi at 2.
  struct Case {
    const char* name;
    UINT repeat;
    int from;
    std::function<void(MovieSequenceTest&)> check;
  } cases[] = {
      {"off at the last entry: stop", 0, 2,
       [](MovieSequenceTest& t) {
         EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 0);
         EXPECT_EQ(g_GeneralMovieConfig.GetLastFile()[0], 0);  // in memory
         EXPECT_EQ(g_MovieTime.GetPosition(), 0u);
         EXPECT_TRUE(t.Marked(g_MovieData.m_folderList).empty());
         EXPECT_EQ(g_MovieData.m_playList.GetCurrent(), -1);
         EXPECT_TRUE(t.PlaySymbol());
       }},
      {"off before the end: the next", 0, 1,
       [](MovieSequenceTest& t) {
         EXPECT_EQ(t.LastName(), "b.avi");
         EXPECT_EQ(t.Marked(g_MovieData.m_folderList), std::vector<int>{2});
       }},
      {"all at the last entry: the first file, the folder passed and marked", 1, 2,
       [](MovieSequenceTest& t) {
         EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
         EXPECT_EQ(t.LastName(), "a.avi");
         // From entry 2 the search wraps to 0, finds the folder Sub, marks it -1 and goes on to 1,
         // which plays.
         EXPECT_EQ(t.States()[0], -1);
         EXPECT_EQ(t.Marked(g_MovieData.m_folderList), std::vector<int>{1});
       }},
      {"one: the same file from 0", 2, 1,
       [](MovieSequenceTest& t) {
         EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
         EXPECT_EQ(t.LastName(), "a.avi");
         EXPECT_EQ(g_MovieTime.GetPosition(), 0u);
         EXPECT_LE(g_MoviePlayCtl.GetPosition(), 1);
       }},
  };
  Folder({"Sub", "a.avi", "b.avi"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_GeneralMovieConfig.SetRepeatMode(c.repeat);
    Touch(c.from);
    ASSERT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
    // A position other than 0 makes a missing reset visible in the rows that expect 0.
    g_MovieTime.SetPosition(2);
    g_MovieController.PlayNext();  // the player's complete report
    Advance(200);
    c.check(*this);
    g_MoviePlayCtl.Stop();
    Browse(Device("SDMMC DISK/Movies"));
  }
}

// Before a.avi at index 1 there is just the folder Sub, so previous finds nothing to play and
// stops. From b.avi at index 2 the same button reaches a.avi.
TEST_F(MovieSequenceTest, PreviousOnTheFirstFileWithRepeatOffStops) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  Folder({"Sub", "a.avi", "b.avi"});
  Touch(1);
  ASSERT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  Press(28);
  Advance(200);
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 0);
  EXPECT_EQ(g_MovieData.m_playList.GetCurrent(), -1);
  Touch(2);
  Press(28);
  Advance(200);
  EXPECT_EQ(LastName(), "a.avi");
}

// The stored position is held against the real length of 4 s: 125 lies past the end and is
// replaced by 0, while 2 is kept and handed to the player.
TEST_F(MovieSequenceTest, AResumePointPastTheEndStartsAtZero) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  Folder({"a.avi"}, 4);
  g_GeneralMovieConfig.SetLastFile(Device("SDMMC DISK/Movies/a.avi").GetString());
  g_MovieTime.SetPosition(125);
  Press(1);  // play from the stopped player: the last file, resumed
  Advance(20);
  ASSERT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  EXPECT_EQ(g_MovieTime.GetPosition(), 0u);
  EXPECT_EQ(g_MovieTime.GetDuration(), 4u);
  EXPECT_LE(g_MoviePlayCtl.GetPosition(), 1);
  // Inside the file it resumes there.
  g_MoviePlayCtl.Stop();
  g_MovieTime.SetPosition(2);
  Advance(1100);
  Press(1);
  Advance(20);
  EXPECT_EQ(g_MovieTime.GetPosition(), 2u);
  EXPECT_GE(g_MoviePlayCtl.GetPosition(), 2);
}

// Needs no working player, since nothing is started: the folders are passed and not entered,
// although each holds a movie. Passing a folder is no failed start, so no popup may open.
TEST_F(MovieSequenceTest, AListOfFoldersOnlyMarksEachAndStops) {
  Folder({"A", "B", "C"});
  g_MovieController.CopyBrowserToPlayList();
  g_ShellManager.SetCurrentMediaItem(&g_MovieData.m_playList, 0);
  g_MovieController.PlayNextLater();
  Advance(200);
  EXPECT_EQ(States(), (std::vector<int>{-1, -1, -1}));
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 0);
  EXPECT_TRUE(PlaySymbol());
  EXPECT_EQ(g_MovieController.m_bVideoHidden, 1);
  EXPECT_TRUE(m_scenarios.empty());
}

// Entry 1 cannot start and is approached from 0 going forward or from 2 going back. The popup
// depends on direction and screen mode: mode 0 gives 13 or 14, mode 4 gives 15 or 16.
TEST_F(MovieSequenceTest, AFailedStartOpensTheErrorPopupByDirectionAndLayout) {
  struct Case {
    const char* name;
    UINT screenMode;
    bool forward;
    int popup;
  } cases[] = {{"next", 0, true, 13}, {"previous", 0, false, 14}, {"next beside", 4, true, 15},
               {"previous beside", 4, false, 16}};
  Folder({"a.avi", "broken1.avi", "c.avi"});
  g_MovieController.CopyBrowserToPlayList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Playing the entry before (or after) the one that cannot start.
    g_ShellManager.SetCurrentMediaItem(&g_MovieData.m_playList, c.forward ? 0 : 2);
    g_MovieData.m_nScreenMode = c.screenMode;
    m_scenarios.clear();
    if (c.forward) g_MovieController.PlayNext();
    else g_MovieController.PlayPrevious();
    Advance(200);
    ASSERT_EQ(m_scenarios.size(), 1u);
    EXPECT_EQ(m_scenarios[0], (Scenario{SCENARIO_POPUP, c.popup}));
    EXPECT_EQ(States()[1], -1);
    EXPECT_EQ(g_MovieData.m_playList.GetCurrent(), 1);
    EXPECT_EQ(Label(4), "");
  }
  // While a scenario runs the popup waits.
  g_MovieData.m_nScreenMode = 0;
  g_ShellManager.SetCurrentMediaItem(&g_MovieData.m_playList, 0);
  // The start fails while a scenario runs, and after 300 ms nothing may have opened. Once the
  // state is idle 40 ms suffice, and the size of 1 shows that the popup was kept and opened once.
  g_ScenarioController.SetState(SCSTATE_RUNNING);
  m_scenarios.clear();
  g_MovieController.PlayNext();
  Advance(300);
  EXPECT_TRUE(m_scenarios.empty());
  g_ScenarioController.SetState(SCSTATE_IDLE);
  Advance(40);
  EXPECT_EQ(m_scenarios.size(), 1u);
}

TEST_F(MovieSequenceTest, PositionReports) {
  g_MovieTime.SetDuration(12);
  g_MovieController.OnPlayPosition();  // a first report of 0
  EXPECT_EQ(g_MovieTime.GetPosition(), 1u);
  // The resume point reaches its file every 10 s of playing, not only at a stop.
  EXPECT_EQ(U32(ReadRecord("MovieTime.cfg"), 0), 0u);
  // Nine more calls make ten in all, which is when the record is written. It holds the position in
  // its first four bytes and the duration, here 12, in the next four.
  for (int i = 1; i < 10; ++i) g_MovieController.OnPlayPosition();
  EXPECT_EQ(U32(ReadRecord("MovieTime.cfg"), 4), 12u);
  EXPECT_GE(U32(ReadRecord("MovieTime.cfg"), 0), 1u);
  // Outside movie mode the reports change nothing.
  g_MovieController.m_nState = 0;
  g_MovieTime.SetPosition(7);
  g_MovieController.OnPlayPosition();
  EXPECT_EQ(g_MovieTime.GetPosition(), 7u);
}

// A forward seek adds 10 s up to the duration of 20: 15 becomes 20 and 3 becomes 13. A position
// already past the end, 25, is left where it is and not pulled back.
TEST_F(MovieSequenceTest, SeekingForwardStopsAtTheEnd) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  Folder({"a.avi"}, 20);
  Touch(0);
  ASSERT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  const struct {
    UINT from, to;
  } cases[] = {{15, 20}, {20, 20}, {25, 25}, {3, 13}};
  for (const auto& c : cases) {
    g_MovieTime.SetPosition(c.from);
    Press(3);
    EXPECT_EQ(g_MovieTime.GetPosition(), c.to) << c.from;
  }
  // Less than one step from the start, so the seek back is cut off at 0; 4 - 10 in unsigned
  // numbers would wrap to a huge position.
  g_MovieTime.SetPosition(4);
  Press(0);
  EXPECT_EQ(g_MovieTime.GetPosition(), 0u);
}

TEST_F(MovieSequenceTest, DeletingTheOnlyEntryStopsWithAnEmptyPlayList) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  Folder({"a.avi"});
  Touch(0);
  ASSERT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
  // Button 4 leads to screen mode 3; button 23 deletes from there and returns to mode 0.
  Press(4);
  ASSERT_EQ(g_MovieData.m_nScreenMode, 3u);
  Press(23);
  EXPECT_FALSE(HostExists("SDMMC DISK/Movies/a.avi"));
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 0);
  EXPECT_EQ(g_MovieData.m_playList.GetCount(), 0);
  EXPECT_EQ(g_MovieData.m_folderList.GetCount(), 0);
  EXPECT_EQ(g_MovieData.m_nScreenMode, 0u);
  Advance(300);
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 0);
}

// b.avi leaves both lists, so c.avi moves from index 2 to 1, the place of the deleted entry, and
// has to be started from there.
TEST_F(MovieSequenceTest, DeletingGoesOnWithTheNextFile) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  Folder({"a.avi", "b.avi", "c.avi"});
  Touch(1);
  Press(4);
  Press(23);
  Advance(200);
  EXPECT_FALSE(HostExists("SDMMC DISK/Movies/b.avi"));
  EXPECT_EQ(Texts(g_MovieData.m_playList), (std::vector<std::string>{"a.avi", "c.avi"}));
  EXPECT_EQ(Texts(g_MovieData.m_folderList), (std::vector<std::string>{"a.avi", "c.avi"}));
  EXPECT_EQ(LastName(), "c.avi");
  EXPECT_EQ(g_MoviePlayCtl.GetPlayState(), 1);
}

TEST_F(MovieSequenceTest, AFailedDeleteKeepsFileAndEntry) {
  if (!PlayerPlays()) GTEST_SKIP() << "the movie player builds no graph here";
  Folder({"a.avi", "b.avi", "c.avi"});
  // The exit status is asserted because on a card still writable the delete would work, and the
  // checks below would fail for the wrong reason.
  ASSERT_EQ(hutest::RunCommand(hutest::BinaryDir() + "/tools/devicectl/devicectl --root " + Root() +
                               " board set sd-write-protect 1 >/dev/null 2>&1"),
            0);
  Touch(1);
  Press(4);
  Press(23);
  Advance(200);
  EXPECT_TRUE(HostExists("SDMMC DISK/Movies/b.avi"));
  EXPECT_EQ(Texts(g_MovieData.m_playList), (std::vector<std::string>{"a.avi", "b.avi", "c.avi"}));
  EXPECT_EQ(Texts(g_MovieData.m_folderList), (std::vector<std::string>{"a.avi", "b.avi", "c.avi"}));
  EXPECT_EQ(g_MovieData.m_nScreenMode, 0u);
  EXPECT_EQ(LastName(), "c.avi");  // on as after a delete: the next file
}

}  // namespace
