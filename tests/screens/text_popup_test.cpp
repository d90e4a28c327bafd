// The paged-text popup: its pages, its paint and the return beneath it.
#include <gtest/gtest.h>

#include "gdi/dc.h"
#include "screens/popups.h"
#include "screens/settings.h"
#include "unit_fixture.h"
#include "shell/messages.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "tdmb/dmb.h"

namespace {

// Drives the paged-text popup through its controller: SetText measures a text and sets the page
// count, commands and messages turn the pages, and closing brings back the screen named by
// nReturnMode. The controllers, windows and data records are globals shared by the tests, so the
// fixture rebuilds the popup's controller around each test, and the closing tests reset the
// scenario controller before each case. Timer and scenario messages stay in the main window's
// queue until a test takes them off and passes them on itself.
class TextPopupTest : public screenstest::ScreenUnitTest {
 protected:
  void SetUp() override {
    ScreenUnitTest::SetUp();
    g_TextPopupController.~TextPopupController();
    // Constructing in place gives the global fresh members at the same address, so pointers and
    // references to it stay good. Init comes afterwards, because a rebuild would wipe what it set.
    new (&g_TextPopupController) TextPopupController();
    g_ScenarioController = ScenarioController();
    g_TextPopupController.Init(m_main);
    Own(g_TextPopupWnd);
  }
  void TearDown() override {
    g_TextPopupController.~TextPopupController();
    // The global must hold a live object again, since the program still destroys it at exit.
    new (&g_TextPopupController) TextPopupController();
    ScreenUnitTest::TearDown();
  }
  static CString PageLabel() {
    CString s;
    g_TextPopupWnd.m_labels[0].GetText(s);
    return s;
  }
  // The movie screen's last file on the card.
  void LastMovieExists() {
    WriteHostFile("SDMMC DISK/Movie/last.avi", "movie");
    g_GeneralMovieConfig.SetLastFile(u"\\SDMMC DISK\\Movie\\last.avi");
  }
  static CString Lines(int n) {
    CString text;
    // Every line ends in a line feed, the last one too, which the test of the closing line feed
    // relies on.
    for (int i = 0; i < n; ++i) text += CString(u"line of the long text\n");
    return text;
  }
};

TEST_F(TextPopupTest, TextOfHeightZeroShowsOneOverZeroAndNoArrowMoves) {
  // What SetText makes of a text measured 0 pixels high.
  TextPopupController& c = g_TextPopupController;
  c.nCurPage = 1;
  // A height of 0 gives 0 pages while the current page stays 1. The next page is then refused
  // because 1 is not below 0, and the previous one because 1 is the lowest page.
  c.nPageCount = PagedTextPageCount(0);
  c.UpdatePageText(1, c.nPageCount);
  EXPECT_EQ(PageLabel(), CString(u"[1/0]"));
  c.OnCommand(1);
  c.OnCommand(2);
  EXPECT_EQ(c.nCurPage, 1);
  EXPECT_EQ(PageLabel(), CString(u"[1/0]"));
  // An empty text measures no line: the same.
  c.nPageCount = 5;
  // The count was set to 5 just before, so the 0 expected here can only come from SetText.
  c.SetText(CString(u""));
  EXPECT_EQ(c.nPageCount, 0);
  EXPECT_EQ(PageLabel(), CString(u"[1/0]"));
}

TEST_F(TextPopupTest, AClosingLineFeedAddsNoLineAndNoPage) {
  g_TextPopupController.SetText(Lines(12));
  const int withFeed = g_TextPopupController.rcPicture.bottom, pages = g_TextPopupController.nPageCount;
  CString cut = Lines(12);
  // Leaves twelve lines with eleven line feeds between them.
  cut.Delete(cut.GetLength() - 1);
  g_TextPopupController.SetText(cut);
  EXPECT_EQ(g_TextPopupController.rcPicture.bottom, withFeed);
  EXPECT_EQ(g_TextPopupController.nPageCount, pages);
  g_TextPopupController.SetText(Lines(1));
  EXPECT_EQ(g_TextPopupController.rcPicture.bottom * 12, withFeed) << "twelve lines are twelve times one";
}

TEST_F(TextPopupTest, LongTextTurnsPagesWithinItsCountAndPaintsThePageShown) {
  g_TextPopupController.SetText(Lines(40));
  const TextPopupController& c = g_TextPopupController;
  const int height = c.rcPicture.bottom;
  ASSERT_GT(height, 400);
  // Pages are 200 pixels high and a started page counts: a height of 400 gives 599 / 200 = 2, and
  // 401 gives 600 / 200 = 3.
  EXPECT_EQ(c.nPageCount, (height + 199) / 200);
  EXPECT_EQ(c.rcText.left, 202);
  EXPECT_EQ(c.rcText.top, 140);
  EXPECT_EQ(PageLabel(), CString(platform::FormatWide(u"[1/%d]", c.nPageCount).c_str()));

  // The second argument of message 9752 picks the action: 1 turns to the next page, 2 to the
  // previous one and 3 closes the popup. OnCommand takes the same 1 and 2 for turning.
  g_TextPopupController.OnMessage(9752, 2, 0);  // back on page 1: nothing
  EXPECT_EQ(c.nCurPage, 1);
  g_TextPopupController.OnMessage(9752, 1, 0);
  EXPECT_EQ(c.nCurPage, 2);
  EXPECT_EQ(PageLabel(), CString(platform::FormatWide(u"[2/%d]", c.nPageCount).c_str()));
  for (int i = 0; i < 10; ++i) g_TextPopupController.OnCommand(1);
  EXPECT_EQ(c.nCurPage, c.nPageCount);  // stops on the last page

  // The paint copies the shown page's rows of the page picture and blacks out the rest.
  g_TextPopupController.OnCommand(2);
  // One page back from the last, the page shown is a full one, so all 200 of its rows can be
  // compared.
  CUL2DMemDC surface;
  CClientDC ref(&g_TextPopupWnd);
  ASSERT_EQ(surface.Create(ref, 800, 480), 1);
  // A colour the popup does not paint with tells the areas it blackens from those it leaves
  // untouched.
  surface.FillSolidRect(0, 0, 800, 480, RGB(1, 2, 3));
  g_TextPopupController.Paint(surface);
  CUL2DMemDC* page = g_TextPopupController.GetPagePicture();
  ASSERT_NE(page, nullptr);
  // The page picture holds the whole text, so a page is a band of it: on page 2 the surface's
  // point (202, 140) shows the picture's point (0, 200).
  const int top = (c.nCurPage - 1) * 200;
  int compared = 0;
  for (int y = 0; y < 200 && top + y < height; y += 7)
    for (int x = 0; x < 400; x += 5, ++compared)
      ASSERT_EQ(surface.GetPixel(202 + x, 140 + y), page->GetPixel(x, top + y)) << x << "," << y;
  // A full page gives 29 rows of 80 points, 2320 in all, so the loop cannot pass by comparing next
  // to nothing.
  EXPECT_GT(compared, 1000);
  EXPECT_EQ(surface.GetPixel(10, 10), RGB(0, 0, 0));
  EXPECT_EQ(surface.GetPixel(700, 300), RGB(0, 0, 0));
  EXPECT_EQ(surface.GetPixel(400, 450), RGB(0, 0, 0));
  EXPECT_EQ(surface.GetPixel(150, 100), RGB(1, 2, 3));  // the frame area is the elements'
}

TEST_F(TextPopupTest, ANewTextStartsAtPageOne) {
  g_TextPopupController.SetText(Lines(40));
  // Leaves page 1 first; otherwise the check below would hold even if SetText kept the old page.
  g_TextPopupController.NextPage();
  g_TextPopupController.SetText(Lines(30));
  EXPECT_EQ(g_TextPopupController.nCurPage, 1);
}

TEST_F(TextPopupTest, InputLockEndsWithItsTimer) {
  g_TextPopupController.LockInput(500);
  EXPECT_TRUE(g_TextPopupWnd.IsInputDisabled());
  g_TextPopupController.OnTimer(5210);  // the movie screen's timer leaves the lock alone
  EXPECT_TRUE(g_TextPopupWnd.IsInputDisabled());
  // Virtual time stops one millisecond short of the 500, then takes the last one, which pins the
  // lock's exact length.
  platform::clock::Advance(499);
  std::vector<MSG> early = TakePosts(WM_TIMER);
  EXPECT_TRUE(early.empty());
  platform::clock::Advance(1);
  std::vector<MSG> fired = TakePosts(WM_TIMER);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].wParam, 5200u);
  // The timer's message alone does not end the lock: OnTimer has to receive 5200, and it then also
  // stops the timer.
  g_TextPopupController.OnTimer(fired[0].wParam);
  EXPECT_FALSE(g_TextPopupWnd.IsInputDisabled());
  platform::clock::Advance(1000);
  EXPECT_TRUE(TakePosts(WM_TIMER).empty());  // killed: it fires once
}

TEST_F(TextPopupTest, CloseRunsTheStepsOfTheScreenBeneath) {
  MakeViews({1, 2, 4, 8, 16, 32, 64, 256});
  struct Row {
    // Goes into nReturnMode. It mostly equals the id of the view expected, but 0 brings up view 1,
    // and 7 matches no view and brings up none.
    UINT mode;
    std::function<void()> setup;
    const char* call;  // a module call the steps make, or null
    int view;          // the view brought up, or 0
    std::function<bool()> shown = nullptr;  // the layout the steps put up, where no call tells it
  } rows[] = {
      {0, [] {}, nullptr, 1},
      {1, [] {}, nullptr, 1},
      {2, [] { g_SettingController.m_nPage = 3; }, nullptr, 2},
      {2, [] { g_SettingController.m_nPage = 0; }, nullptr, 2},
      {4, [] { g_DMBController.m_nLayout = 2; }, "DMBController::ShowHalfLayout", 4},
      {4, [] { g_DMBController.m_nLayout = 0; g_DMBController.m_nScreenStatus = 6; }, "DMBController::SetVideoScreen(0",
       4},
      // The movie screen's layouts: the list beside the video, the video alone, the half layout.
      {8, [] { g_MovieData.m_nScreenMode = 0; }, nullptr, 8, [] { return g_MovieWnd.m_list.IsVisible() != 0; }},
      {8, [] { g_MovieData.m_nScreenMode = 2; }, nullptr, 8, [] { return g_MovieWnd.m_animation.IsVisible() == 0; }},
      {8, [] { g_MovieData.m_nScreenMode = 4; }, nullptr, 8, [] { return g_MovieWnd.m_list.IsVisible() == 0; }},
      // The option and delete layouts come back over the movie's other buttons.
      {8, [] { g_MovieData.m_nScreenMode = 1; }, nullptr, 8,
       [] { return g_MovieWnd.m_buttons[15].IsVisible() && g_MovieWnd.m_buttons[22].IsVisible() &&
                   !g_MovieWnd.m_buttons[0].IsVisible() && !g_MovieWnd.m_buttons[23].IsVisible(); }},
      {8, [this] { g_MovieData.m_nScreenMode = 3; LastMovieExists(); }, nullptr, 8,
       [] { return g_MovieWnd.m_buttons[23].IsVisible() && g_MovieWnd.m_buttons[24].IsVisible() &&
                   !g_MovieWnd.m_buttons[0].IsVisible() && !g_MovieWnd.m_buttons[15].IsVisible() &&
                   g_MovieData.m_nScreenMode == 3; }},
      {16, [] { g_MusicData.m_nLayout = 1; }, "MusicView::ShowPipLayout", 16},
      {16, [] { g_MusicData.m_nLayout = 0; }, "MusicView::ShowMainLayout", 16},
      {32, [] {}, nullptr, 32},
      {64, [] {}, nullptr, 64},
      {256, [] {}, nullptr, 256},
      {7, [] {}, nullptr, 0},
  };
  for (const Row& r : rows) {
    HideViews();
    g_DMBController = DMBController();
    // The movie window as the main layout left it.
    for (int i = 0; i < 34; ++i) g_MovieWnd.m_buttons[i].SetVisible(i <= 14 || i == 25);
    // Runs after the resets above, which would otherwise overwrite the layout it chooses.
    r.setup();
    g_ScenarioController = ScenarioController();
    // Closing acts on a blocked or suspended scenario, not on an idle or running one, so each row
    // starts from a fresh controller that has been blocked.
    ASSERT_TRUE(g_ScenarioController.Block());
    g_TextPopupController.nReturnMode = r.mode;
    // Tracing starts after the setup, so only calls made by the close are recorded.
    TraceCalls();
    g_TextPopupController.OnMessage(9752, 3, 0);
    EXPECT_EQ(g_ScenarioController.GetState(), UINT(SCSTATE_IDLE)) << r.mode;
    // Called compares prefixes: a row may give just the function's name, or go on to its first
    // argument, as "SetVideoScreen(0" does, and leave the rest open.
    if (r.call) EXPECT_TRUE(Called(r.call)) << r.mode << " " << r.call;
    if (r.shown) EXPECT_TRUE(r.shown()) << r.mode << " layout " << g_MovieData.m_nScreenMode;
    // The whole list is compared, so a second view left visible fails too. Mode 7 expects an empty
    // list, though the scenario still goes back to idle.
    EXPECT_EQ(VisibleViews(), r.view ? std::vector<int>{r.view} : std::vector<int>{}) << r.mode;
  }
}

TEST_F(TextPopupTest, CloseDoesNothingWhileIdleOrRunningAndResumesASuspendedOne) {
  MakeViews({1});
  g_TextPopupController.nReturnMode = 1;
  for (UINT state : {UINT(SCSTATE_IDLE), UINT(SCSTATE_RUNNING)}) {
    g_ScenarioController = ScenarioController();
    // The state is written directly, to test the close in it without running a scenario.
    g_ScenarioController.m_nState = state;
    TraceCalls();
    g_TextPopupController.CloseAndGoBack();
    EXPECT_TRUE(Calls().empty()) << state;
    EXPECT_EQ(g_ScenarioController.GetState(), state);
    EXPECT_TRUE(VisibleViews().empty());
  }
  g_ScenarioController = ScenarioController();
  g_ScenarioController.m_nState = SCSTATE_RUNNING;
  // Suspending starts from the running state, and that is the state the close must restore.
  ASSERT_TRUE(g_ScenarioController.Suspend());
  g_TextPopupController.CloseAndGoBack();
  EXPECT_EQ(g_ScenarioController.GetState(), UINT(SCSTATE_RUNNING));
  EXPECT_TRUE(VisibleViews().empty());  // only the navigation return acts before the resume
  // Takes any scenario messages off the queue so that none is left behind.
  TakePosts(WM_SCENARIO);
}

}  // namespace
