// The screen saver on its real window: the walk of its folder, the notice,
// the slide show's transitions in virtual time, keys, touches and stops.
#include <memory>
#include <sstream>

#include "photo_fixture.h"
#include "shell/storage.h"

namespace {

using phototest::PhotoTest;

class ScreenSaverTest : public PhotoTest {
 protected:
  void SetUp() override {
    PhotoTest::SetUp();
    g_ScreenSaverController.m_files.clear();
    g_ScreenSaverController.m_nCurrent = -1;
    g_ScreenSaverController.m_nCount = -1;
    g_ScreenSaverController.m_nTransitions = 0;
    g_ScreenSaverController.m_nLastEffect = -1;
    g_GeneralConfigData.m_nSlideInterval = 5000;
    InsertCard();
    WriteHostFile("SDMMC DISK/.keep", "");
  }
  void StartSaver() {
    ::ShowWindow(g_ScreenSaverWnd.m_hWnd, SW_SHOW);
    g_ScreenSaverWnd.BringToTop();
    g_ScreenSaverController.Start();
    Pump();
  }
  // Moves virtual time on in small steps until the slide show has run n transitions in all.
  bool RunUntilTransitions(int n) {
    for (int i = 0; i < 20000 && g_ScreenSaverController.m_nTransitions < n; ++i) {
      platform::clock::Advance(10);
      Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return g_ScreenSaverController.m_nTransitions >= n;
  }
  // Stop joins the worker, which may be inside a transition's pause: time moves
  // meanwhile, but only once the stop is asked for, so the worker shows nothing more.
  void StopSaver() {
    std::atomic<bool> done{false};
    std::thread clock([&] {
      while (!done) {
        if (g_ScreenSaverController.m_stop) platform::clock::Advance(10);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    g_ScreenSaverController.Stop();
    done = true;
    clock.join();
  }
  // Pumps in real time (the worker draws on its own thread, in no time of the clock's) until shown.
  template <class F>
  static bool PumpUntilShown(F shown) {
    for (int i = 0; i < 2000; ++i) {
      if (shown()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::vector<std::string> Files() {
    std::vector<std::string> out;
    for (const CString& f : g_ScreenSaverController.m_files) out.push_back(WideToUtf8(f));
    return out;
  }
  size_t MainMenuRequests() {
    size_t n = 0;
    for (const Scenario& s : m_scenarios) n += s.id == SCENARIO_MAINMENU ? 1 : 0;
    return n;
  }
};

TEST_F(ScreenSaverTest, AnEmptyOrMissingFolderShowsTheNoticeAndATouchReturns) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "empty folder" : "missing folder");
    m_scenarios.clear();
    if (present) WriteHostFile("SDMMC DISK/ScreenSaver/notes.txt", "x");
    StartSaver();
    EXPECT_TRUE(HostExists("SDMMC DISK/ScreenSaver"));
    EXPECT_EQ(g_ScreenSaverController.m_nState, 4u);
    EXPECT_EQ(g_ScreenSaverController.m_pThread, nullptr);
    EXPECT_FALSE(g_ScreenSaverWnd.IsWholeWindowMode());
    EXPECT_TRUE(g_ScreenSaverWnd.m_labels[0].IsVisible());
    CString text;
    g_ScreenSaverWnd.m_labels[0].GetText(text);
    EXPECT_EQ(WideToUtf8(text), "Screensaver 폴더에 저장된 이미지가 없습니다.");
    EXPECT_TRUE(g_ScreenSaverWnd.m_images[0].IsVisible());
    EXPECT_EQ(g_ScreenSaverWnd.m_images[0].GetX(), 309);
    EXPECT_EQ(g_ScreenSaverWnd.m_images[0].GetY(), 119);
    Tap(700, 60);
    EXPECT_EQ(MainMenuRequests(), 1u);
    StopSaver();
  }
}

TEST_F(ScreenSaverTest, OnePictureComesAgainEachIntervalWithTheNextEffect) {
  Picture("SDMMC DISK/ScreenSaver/only.bmp");
  StartSaver();
  ASSERT_NE(g_ScreenSaverController.m_pThread, nullptr);
  EXPECT_TRUE(g_ScreenSaverWnd.IsWholeWindowMode());
  std::vector<int> effects;
  for (int k = 1; k <= 3; ++k) {
    ASSERT_TRUE(RunUntilTransitions(k));
    effects.push_back(g_ScreenSaverController.m_nLastEffect);
  }
  EXPECT_EQ(effects, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(g_ScreenSaverController.m_nCurrent, 0);
  StopSaver();
  EXPECT_EQ(g_ScreenSaverController.m_nState, 0u);
}

TEST_F(ScreenSaverTest, TheWalkTakesPicturesWhereItMeetsThemInTheFileSystemsOrder) {
  Picture("SDMMC DISK/ScreenSaver/A.JPG");
  Picture("SDMMC DISK/ScreenSaver/b.Gif");
  WriteHostFile("SDMMC DISK/ScreenSaver/x.jpe", "x");
  WriteHostFile("SDMMC DISK/ScreenSaver/nodot", "x");
  Picture("SDMMC DISK/ScreenSaver/Sub/c.png");
  Picture("SDMMC DISK/ScreenSaver/Sub/Deeper/d.bmp");
  Picture("SDMMC DISK/ScreenSaver/e.jpeg");
  ASSERT_EQ(g_ScreenSaverController.GetAllImageFileNameOnFolder(u"\\SDMMC DISK\\ScreenSaver"), 1);
  // The device's search returns a folder's names in byte order: find's paths in byte order.
  std::string out;
  ASSERT_EQ(hutest::RunCommand("cd '" + Root() + "/device' && find 'SDMMC DISK/ScreenSaver' -type f \\( -iname '*.jpg' "
                               "-o -iname '*.jpeg' -o -iname '*.png' -o -iname '*.bmp' -o -iname '*.gif' \\) "
                               "| LC_ALL=C sort",
                               &out),
            0);
  std::vector<std::string> expected;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    for (char& c : line)
      if (c == '/') c = '\\';
    expected.push_back("\\" + line);
  }
  EXPECT_EQ(Files(), expected);
  EXPECT_EQ(g_ScreenSaverController.m_nCount, 5);
}

TEST_F(ScreenSaverTest, KeysOtherThanF5AndF7ToF12ReturnToTheMainMenu) {
  Picture("SDMMC DISK/ScreenSaver/a.bmp");
  StartSaver();
  for (WPARAM key : {116, 118, 119, 120, 121, 122, 123}) {
    g_ScreenSaverController.OnMessage(WM_SCREENSAVER_KEY, key, 0);
    Pump();
  }
  EXPECT_EQ(MainMenuRequests(), 0u);
  g_ScreenSaverController.OnMessage(WM_SCREENSAVER_KEY, 117, 0);
  Pump();
  EXPECT_EQ(MainMenuRequests(), 1u);
  Tap(400, 240);  // whole-window touch during the show
  EXPECT_EQ(MainMenuRequests(), 2u);
  StopSaver();
}

TEST_F(ScreenSaverTest, ASecondStartContinuesOnlyWhenTheWalkFails) {
  const COLORREF colours[3] = {RGB(200, 40, 40), RGB(40, 200, 40), RGB(40, 40, 200)};
  const char* names[3] = {"a.bmp", "b.bmp", "c.bmp"};
  for (int i = 0; i < 3; ++i) Picture(std::string("SDMMC DISK/ScreenSaver/") + names[i], colours[i]);
  // The picture in the middle of the window (a small one is drawn centred, not enlarged).
  auto shows = [](COLORREF colour) {
    return PumpUntilShown([&] {
      HDC dc = GetDC(g_ScreenSaverWnd.m_hWnd);
      COLORREF got = GetPixel(dc, 400, 240);
      ReleaseDC(g_ScreenSaverWnd.m_hWnd, dc);
      return got == colour;
    });
  };
  StartSaver();
  EXPECT_TRUE(shows(colours[0]));
  ASSERT_TRUE(RunUntilTransitions(1));  // a and b shown: c is next
  EXPECT_TRUE(shows(colours[1]));
  StopSaver();
  EXPECT_EQ(g_ScreenSaverController.m_nCurrent, 2);
  StartSaver();  // the walk succeeds: from the first again
  EXPECT_TRUE(shows(colours[0]));
  StopSaver();
  g_ScreenSaverController.m_nCurrent = 2;
  hutest::RunCommand("rm -rf '" + Root() + "/device/SDMMC DISK/ScreenSaver'");
  StartSaver();  // the folder is missing: made again, the old list goes on where it was
  EXPECT_TRUE(HostExists("SDMMC DISK/ScreenSaver"));
  EXPECT_EQ(Files().size(), 3u);
  // Its first picture tried (the third; its file is gone), it waits out the interval.
  ASSERT_TRUE(PumpUntilShown([] { return platform::clock::NextDeadline() != UINT64_MAX; }));
  EXPECT_EQ(g_ScreenSaverController.m_nCurrent, 0);
  StopSaver();
}

TEST_F(ScreenSaverTest, AStopInsideATransitionLeavesTheWindowsLockFree) {
  Picture("SDMMC DISK/ScreenSaver/a.bmp");
  Picture("SDMMC DISK/ScreenSaver/b.bmp");
  StartSaver();
  // Into the first transition: the interval passes, then the worker sleeps between its steps.
  auto inStep = [] { return platform::clock::NextDeadline() == platform::clock::NowMs() + 30; };
  ASSERT_TRUE(PumpUntil([] { return platform::clock::NextDeadline() != UINT64_MAX; }));
  platform::clock::Advance(5000);
  ASSERT_TRUE(PumpUntil(inStep));
  platform::clock::Advance(30);
  ASSERT_TRUE(PumpUntil(inStep));
  EXPECT_EQ(g_ScreenSaverController.m_nTransitions, 0);
  StopSaver();
  EXPECT_EQ(g_ScreenSaverController.m_pThread, nullptr);
  // The lock is taken on another thread: a held lock would keep it waiting.
  auto free = std::make_shared<std::atomic<bool>>(false);
  std::thread probe([free] {
    g_ScreenSaverWnd.Lock();
    *free = true;
    g_ScreenSaverWnd.Unlock();
  });
  for (int i = 0; i < 1000 && !*free; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(*free);
  probe.join();
  int before = g_ScreenSaverController.m_nTransitions;
  StartSaver();
  EXPECT_TRUE(RunUntilTransitions(before + 1));
  StopSaver();
}

TEST_F(ScreenSaverTest, ACardRemovedMidShowAsksForTheMainMenuEachInterval) {
  Picture("SDMMC DISK/ScreenSaver/a.bmp");
  StartSaver();
  hutest::RunCommand("rm -rf '" + Root() + "/device/SDMMC DISK'");
  for (size_t want : {1u, 2u}) {
    for (int i = 0; i < 20000 && MainMenuRequests() < want; ++i) {
      platform::clock::Advance(10);
      Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(MainMenuRequests(), want);
  }
  StopSaver();
}

}  // namespace
