// The navigation program and the drive recorder as separate processes:
// stand-ins mapped in the root under their paths, the shell on the real frame.
// Other processes run on their own clocks, so a test waits for a stand-in's
// note before it moves the virtual clock.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "frame_fixture.h"
#include "gdi/dc.h"
#include "gdi/screen.h"
#include "playback/movie.h"
#include "playback/movie_player.h"
#include "playback/music.h"
#include "playback/music_player.h"
#include "framework/skin.h"
#include "shell/drive_recorder.h"
#include "shell/navigation.h"
#include "shell/navigation_bar.h"
#include "shell/records.h"
#include "tdmb/dmb.h"

namespace {

namespace board = platform::board;
using shelltest::FrameTest;

std::atomic<int> g_resets{0};
void CountReset() { ++g_resets; }

std::vector<std::string> CallsNamed(const std::string& name) {
  std::vector<std::string> out;
  for (const auto& c : board::ReadCallLog())
    if (c.name == name) out.push_back(c.args);
  return out;
}

class PeersTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    g_resets = 0;
    board::SetResetHandler(&CountReset);
    MapProgram(u"\\SDMMC DISK\\KPL\\Bin\\KPLNaviApp_KR.exe");
    MapProgram(u"\\SDMMC DISK\\Voyra\\voyra.exe");
    WriteHostFile("SDMMC DISK/KPL/Bin/KPLNaviApp_KR.exe", "");
    WriteHostFile("TEMP/.keep", "");
    WriteHostFile("DataStorage/.keep", "");
    StartFrame();
    Pump();
    for (int i = 0; i < 40; ++i) AdvanceAndPump(100);
    // The keys lead into and out of the T-DMB screen, whose back end waits a
    // second on this UI thread at each change of its TPEG-only mode.
    s_wakeSleepingUi = true;
    omnideck::SetFanOutTrace(&shelltest::RecordCall);
    ClearCalls();
    board::ClearCallLog();
  }
  void TearDown() override {
    board::SetResetHandler(nullptr);
    FrameTest::TearDown();
  }
  // Asks a stand-in for one more message and waits until it says it sent it,
  // then until the frame has handled what reached it.
  void Ask(HWND standIn, const std::string& name, UINT request, WPARAM a, LPARAM b) {
    int before = Sent(name);
    PostMessageW(standIn, request, a, b);
    ASSERT_TRUE(PumpUntil([&] { return Sent(name) > before; })) << name;
    PumpUntil([] { return false; }, 5);
  }
  int Sent(const std::string& name) {
    std::string n = Note(name + ".sent");
    return n.empty() ? 0 : std::stoi(n);
  }
  // The stand-ins post what they send, so the test waits until the frame's
  // fan-out has handled it: a late one would land in the next step.
  void Broadcast(HWND navo, WPARAM code, LPARAM lParam = 0, const std::string& name = "navo") {
    const UINT message = RegisterWindowMessageW(u"SOLVANGTREKON_MSG_BROADCAST");
    size_t before = Fanned(message).size();
    Ask(navo, name, WM_APP + 1, code, lParam);
    EXPECT_TRUE(PumpUntil([&] { return Fanned(message).size() > before; })) << "broadcast " << code;
  }
  void FromRecorder(HWND voyra, UINT number, WPARAM value) {
    size_t before = Fanned(number).size();
    Ask(voyra, "voyra", WM_APP + 2, number, LPARAM(value));
    EXPECT_TRUE(PumpUntil([&] { return Fanned(number).size() > before; })) << "recorder " << number;
  }
  // Pumps for a few real rounds (another process's message may still be on its way).
  template <class F>
  static bool PumpUntil(F condition, int rounds = 1000) {
    for (int i = 0; i < rounds; ++i) {
      Pump();
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The navigation program as the shell starts it (1000 ms on the UI thread).
  HWND StartNavo() {
    BOOL started = FALSE;
    RunWhileClockRuns([&] { started = g_NavoController.StartNavi(); });
    EXPECT_TRUE(started);
    HWND navo = WaitForWindow(u"Navo");
    g_NavoController.RefreshWindow();
    EXPECT_TRUE(PumpUntil([&] { return !Note("navo.painted").empty(); }));  // its own picture drawn
    return navo;
  }
  // The navigation program over the whole screen, painted anew.
  void NavoFullScreen(HWND navo) {
    const std::string painted = Note("navo.painted");
    MoveWindow(navo, 0, 0, 800, 480, TRUE);
    EXPECT_TRUE(PumpUntil([&] { return Note("navo.painted") != painted; }));
  }
  // The composed screen as devicectl shoots it, 0xRRGGBB a pixel; kept under
  // HU_SHOTS_DIR by its name.
  std::vector<uint32_t> Shot(const char* name) {
    const std::string png = Root() + "/" + name;
    EXPECT_EQ(DevicectlPumping("shot '" + png + "'"), 0);
    if (const char* keep = std::getenv("HU_SHOTS_DIR"))
      hutest::RunCommand("cp '" + png + "' '" + std::string(keep) + "/" + name + "'");
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(platform::gdi::ReadPng(png, w, h, pixels));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 480);
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    if (pixels.size() != 800u * 480u) pixels.assign(800u * 480u, 0);
    return pixels;
  }
  // Pixels of the rectangle that are not the colour (0xRRGGBB).
  static size_t Other(const std::vector<uint32_t>& shot, RECT r, uint32_t rgb) {
    size_t n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += shot[size_t(y) * 800 + size_t(x)] != rgb ? 1 : 0;
    return n;
  }
  // Where the key colour reaches the screen it is a hole: black while no video layer shows.
  static constexpr uint32_t kHoleRgb = 0x000000;
  static constexpr uint32_t kNavoRgb = 0x28A028;      // the stand-in's RGB(40,160,40)
  static constexpr RECT kScreen{0, 0, 800, 480};
  std::vector<std::string> Scenarios() {
    std::vector<std::string> out;
    for (const auto& c : Fanned(WM_SCENARIO))
      if (c.wParam != SCENARIO_RUN_NEXT_STEP)
        out.push_back(std::to_string(c.wParam) + "," + std::to_string(c.lParam));
    return out;
  }
  // Starts a stand-in from the test itself: a program the shell did not start.
  // The recorder on the card, after the frame's start-up passed it by.
  void PutRecorder() { WriteHostFile("SDMMC DISK/Voyra/voyra.exe", ""); }
  void StartForeign(const WCHAR* path) {
    PROCESS_INFORMATION pi{};
    WCHAR cmd[1] = {0};
    ASSERT_TRUE(CreateProcessW(path, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
};

TEST_F(PeersTest, NavigationStartsSuspendedUntilItsBroadcastAndGetsEachCommand) {
  g_GeneralConfigData.SetCurrentMode(1);
  g_ScenarioController.RunScenario(SCENARIO_NAVO, 0);
  RunWhileClockRuns([&] {
    PumpUntil([] { return g_ScenarioController.GetState() == SCSTATE_SUSPENDED; });
  });
  ASSERT_EQ(g_ScenarioController.GetState(), SCSTATE_SUSPENDED);
  EXPECT_EQ(g_NavoController.m_nState, 1u);
  HWND navo = WaitForWindow(u"Navo");
  ASSERT_NE(navo, nullptr);
  EXPECT_EQ(Note("navo.args"), "[1]");

  board::ClearCallLog();
  Broadcast(navo, 1011);
  // No TPEG data; an update the frame asked for when the program came over it may come first.
  std::string commands = Note("navo.commands");
  EXPECT_TRUE(commands == "1128 0\n" || commands == "1326 0\n1128 0\n") << commands;
  EXPECT_EQ(CallsNamed("coredll:#2527").size(), 1u);
  AdvanceAndPump(499);
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_SUSPENDED);
  AdvanceAndPump(1);
  EXPECT_NE(g_ScenarioController.GetState(), SCSTATE_SUSPENDED);
  for (int i = 0; i < 40; ++i) AdvanceAndPump(100);
  EXPECT_EQ(g_NavoController.m_nState, 4u);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 512u);

  // Every command with its exact size and value.
  std::string before = Note("navo.commands");
  for (int i = 0; i <= 4; ++i) g_NavoController.SendIndexedCommand(i);
  EXPECT_TRUE(g_NavoController.SetHalf(nullptr));
  EXPECT_TRUE(g_NavoController.SetLayout2(nullptr));
  EXPECT_TRUE(g_NavoController.SetFull(nullptr));
  g_NavoController.SendCommand1156(nullptr);
  EXPECT_TRUE(g_NavoController.RequestUpdate(nullptr));
  g_NavoController.SendTpegState();
  g_NavoController.CloseNavi(nullptr);
  EXPECT_EQ(Note("navo.commands").substr(before.size()),
            "1131 4 00000000\n1132 4 01000000\n1159 4 02000000\n1164 4 03000000\n0 4 04000000\n"
            "1134 0\n1135 0\n1136 0\n1156 0\n1326 0\n1128 0\n1224 0\n");
  EXPECT_EQ(g_NavoController.m_nLayout, 0u);
  EXPECT_EQ(g_NavoController.m_nState, 0u);
  EXPECT_TRUE(PumpUntil([&] { return Note("navo.messages").find("1128 0 0") != std::string::npos; }));
}

TEST_F(PeersTest, NavigationKeysSendTheirIndexAtOnceOrAfterTheirScenario) {
  auto key = [&](WPARAM code) { SendMessageW(Frame(), RegisterWindowMessageW(u"WM_REMOKEYEVENT"), code, 0); };
  // No navigation window: the keys do nothing.
  g_GeneralConfigData.SetCurrentMode(1);
  key(47);
  AdvanceAndPump(400);
  EXPECT_EQ(Scenarios(), std::vector<std::string>{});

  HWND navo = StartNavo();
  ASSERT_NE(navo, nullptr);
  g_NavoController.m_nState = 4;  // running: the scenario shows it, starts nothing
  const struct {
    UINT mode;
    WPARAM key;
    UINT delay;  // 0: at once, without a scenario
    const char* line;
  } cases[] = {
      {512, 47, 0, "1132 4 01000000\n"},
      {512, 0xFFFFFF87, 0, "1132 4 01000000\n"},  // index 1 for both keys over the navigation
      {1, 0xFFFFFF87, 1000, "1131 4 00000000\n"},
      {1, 47, 300, "1132 4 01000000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " key " + std::to_string(c.key));
    for (int i = 0; i < 30; ++i) AdvanceAndPump(100);
    g_GeneralConfigData.SetCurrentMode(c.mode);
    ClearCalls();
    const std::string before = Note("navo.commands");
    auto sent = [&] {
      std::string now = Note("navo.commands").substr(before.size());
      return now.find(c.line) != std::string::npos;
    };
    key(c.key);
    Pump();
    if (c.delay) {
      EXPECT_EQ(Scenarios(), std::vector<std::string>{"12,0"});
      AdvanceAndPump(c.delay - 1);
      PumpUntil([] { return false; }, 5);
      EXPECT_FALSE(sent());
      AdvanceAndPump(1);
    } else {
      EXPECT_EQ(Scenarios(), std::vector<std::string>{});
    }
    // The command is sent: the stand-in noted it before it answered.
    EXPECT_TRUE(sent()) << Note("navo.commands").substr(before.size());
  }
}

TEST_F(PeersTest, PartnerBroadcastsActOnTouchLayoutAndTheRestoredScreen) {
  HWND navo = StartNavo();
  ASSERT_NE(navo, nullptr);
  Broadcast(navo, 1400);
  Broadcast(navo, 1401);
  EXPECT_EQ(CallsNamed("SetTouch"), (std::vector<std::string>{"0", "1"}));

  // 1014 starts the layout scenario, but not while the bar is up.
  g_NaviBarController.m_nState = 4;
  Broadcast(navo, 1014);
  EXPECT_EQ(Scenarios(), std::vector<std::string>{});
  g_NaviBarController.m_nState = 0;
  g_ScenarioController.SetState(SCSTATE_RUNNING);  // nor while a scenario runs
  Broadcast(navo, 1014);
  g_ScenarioController.SetState(SCSTATE_IDLE);
  EXPECT_EQ(Scenarios(), std::vector<std::string>{});
  Broadcast(navo, 1014);
  EXPECT_EQ(Scenarios(), std::vector<std::string>{"16,0"});
  for (int i = 0; i < 40; ++i) AdvanceAndPump(100);

  // 1016 right after the settings reset restores nothing, once.
  g_NavoController.m_nState = 4;
  g_GeneralConfigData.SetCurrentMode(512);
  g_NavoController.m_nSkipRestore = 1;
  Broadcast(navo, 1016);
  EXPECT_EQ(g_NavoController.m_nSkipRestore, 0u);
  EXPECT_EQ(g_NavoController.m_nState, 0u);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 512u);
  const struct {
    int music, movie, dmb;
    UINT mode;
  } restores[] = {{1, 0, 0, 16}, {0, 1, 0, 8}, {1, 1, 0, 8}, {0, 0, 1, 4}, {1, 0, 1, 4}, {0, 1, 1, 8}, {0, 0, 0, 1}};
  for (const auto& r : restores) {
    g_MusicController.m_nState = r.music ? 4 : 0;
    g_MovieController.m_nState = r.movie ? 4 : 0;
    g_DMBController.m_nState = r.dmb ? 4 : 0;
    g_GeneralConfigData.SetCurrentMode(512);
    Broadcast(navo, 1016);
    EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), r.mode) << r.music << r.movie << r.dmb;
  }
  g_MusicController.m_nState = g_MovieController.m_nState = g_DMBController.m_nState = 0;

  // The key-colour delay a builder set is used once.
  g_NavoController.m_nChromakeyHideDelay = 1000;
  Broadcast(navo, 1100, 0);
  EXPECT_EQ(g_NavoController.m_nChromakeyHideDelay, 3000u);
  EXPECT_TRUE(IsWindowVisible(g_ChromakeyView.m_hwnd));
  AdvanceAndPump(1000);
  EXPECT_FALSE(IsWindowVisible(g_ChromakeyView.m_hwnd));

  // The map area of the navigation window filled with the key colour.
  g_NavoController.m_nState = 4;
  g_NavoController.UpdateMapScreen();
  HDC dc = GetDC(navo);
  EXPECT_EQ(GetPixel(dc, 10, 10), COLORREF(0xF800F8));
  ReleaseDC(navo, dc);

  // A card removed while it starts or runs aborts with the removal popup; idle, nothing.
  for (UINT state : {1u, 4u, 0u}) {
    ClearCalls();
    g_NavoController.m_nState = state;
    SendMessageW(Frame(), WM_SD_REMOVED, 0, 0);
    Pump();
    EXPECT_EQ(Scenarios(), state ? std::vector<std::string>{"15,11"} : std::vector<std::string>{}) << state;
    for (int i = 0; i < 30; ++i) AdvanceAndPump(100);
  }
}

TEST_F(PeersTest, GuidanceLowersTheActiveSourceUnlessMixedAndGivesItsVolumeBack) {
  HWND navo = StartNavo();
  ASSERT_NE(navo, nullptr);
  g_GeneralMusicConfig.m_nVolume = 6;
  g_GeneralMusicConfig.m_bMute = 0;
  g_GeneralMovieConfig.m_nVolume = 5;
  g_GeneralMovieConfig.m_bMute = 1;
  g_GeneralConfigData.m_nDmbVolume = 7;
  g_GeneralConfigData.m_bDmbMute = 0;
  enum Source { kMusic, kMovie, kDmb };
  const struct {
    Source source;
    int mix;
    WPARAM code;
    int volume;  // the active player's level after it
  } cases[] = {
      {kMusic, 0, 1200, 0}, {kMusic, 0, 1201, 6}, {kMusic, 1, 1200, 6},
      {kMovie, 0, 1200, 0}, {kMovie, 0, 1201, 0},  // its sound is off
      {kDmb, 0, 1200, 0},   {kDmb, 0, 1201, 7},   {kDmb, 1, 1200, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " mix " + std::to_string(c.mix) + " " + std::to_string(c.code));
    g_MusicController.m_nState = c.source == kMusic ? 4 : 0;
    g_MovieController.m_nState = c.source == kMovie ? 4 : 0;
    g_DMBController.m_nState = c.source == kDmb ? 4 : 0;
    g_GeneralConfigData.SetGuidanceMixOn(c.mix);
    g_MusicPlayCtl.SetVolume(9);
    g_MoviePlayCtl.SetVolume(9);
    g_DTDMBPlayCtl.SetVolume(9);
    Broadcast(navo, c.code);
    const int got = c.source == kMusic   ? g_MusicPlayCtl.GetVolume()
                    : c.source == kMovie ? g_MoviePlayCtl.GetVolume()
                                         : g_DTDMBPlayCtl.GetVolume();
    EXPECT_EQ(got, c.volume);
  }
  g_MusicController.m_nState = g_MovieController.m_nState = g_DMBController.m_nState = 0;
}

TEST_F(PeersTest, ProgramsTheShellDidNotStartAreNeitherHeardNorCommanded) {
  StartForeign(u"\\SDMMC DISK\\KPL\\Bin\\KPLNaviApp_KR.exe");
  HWND navo = WaitForWindow(u"Navo");
  ASSERT_NE(navo, nullptr);
  Broadcast(navo, 1400);
  Broadcast(navo, 1015);
  EXPECT_EQ(CallsNamed("SetTouch"), std::vector<std::string>{});
  EXPECT_NE(g_ScenarioController.GetState(), SCSTATE_BLOCKED);
  g_NavoController.SendIndexedCommand(1);
  g_NavoController.CloseNavi(nullptr);
  EXPECT_EQ(Note("navo.commands"), "");

  g_GeneralConfigData.m_bVoyra = 1;
  StartForeign(u"\\SDMMC DISK\\Voyra\\voyra.exe");
  HWND voyra = WaitForWindow(u"VOYRA");
  ASSERT_NE(voyra, nullptr);
  FromRecorder(voyra, 1528, 131);
  EXPECT_EQ(g_resets, 0);
  g_VOYRAController.CloseVoyra();
  g_VOYRAController.SetPermission(1, 1);
  PumpUntil([] { return false; }, 20);
  EXPECT_EQ(FindWindowW(nullptr, u"VOYRA"), voyra);  // not ended
  EXPECT_EQ(Note("voyra.messages"), "");
}

TEST_F(PeersTest, NavigationAskedForAgainIsHeardFromTheInstanceThatStays) {
  WriteHostFile("navo.keeps-one", "");  // started again, it hands over to the first and ends
  auto askForNavigation = [&] {
    g_GeneralConfigData.SetCurrentMode(1);
    g_ScenarioController.RunScenario(SCENARIO_NAVO, 0);
    RunWhileClockRuns([&] { PumpUntil([] { return g_ScenarioController.GetState() == SCSTATE_SUSPENDED; }); });
    EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_SUSPENDED);
  };
  auto reportedAndShown = [&] {
    AdvanceAndPump(500);  // the resume after 1011
    for (int i = 0; i < 40; ++i) AdvanceAndPump(100);
    EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_IDLE);
    EXPECT_EQ(g_NavoController.m_nState, 4u);
    EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 512u);
  };
  askForNavigation();
  HWND navo = WaitForWindow(u"Navo");
  ASSERT_NE(navo, nullptr);
  Broadcast(navo, 1011);
  reportedAndShown();
  Broadcast(navo, 1016);  // it leaves the screen and keeps running
  EXPECT_EQ(g_NavoController.m_nState, 0u);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 1u);

  // The second start ends at once; the first one's 1011 resumes the scenario.
  const UINT broadcast = RegisterWindowMessageW(u"SOLVANGTREKON_MSG_BROADCAST");
  const size_t before = Fanned(broadcast).size();
  askForNavigation();
  EXPECT_TRUE(PumpUntil([&] { return HostExists("navo.second"); }));
  EXPECT_TRUE(PumpUntil([&] { return Fanned(broadcast).size() > before; }));
  reportedAndShown();
  EXPECT_EQ(FindWindowW(nullptr, u"Navo"), navo);
  EXPECT_EQ(g_NavoController.FindNavoWindow(), navo);
  // Later scenarios are not dropped.
  g_ScenarioController.RunScenario(SCENARIO_MAINMENU, 0);
  for (int i = 0; i < 40; ++i) AdvanceAndPump(100);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 1u);
}

TEST_F(PeersTest, AnotherProgramsNavoWindowAboveTheNavigationProgramIsPassedOver) {
  MapProgram(u"\\ResidentFlash\\System\\OtherNavo.exe");
  HWND navo = StartNavo();
  ASSERT_NE(navo, nullptr);
  StartForeign(u"\\ResidentFlash\\System\\OtherNavo.exe");
  HWND other = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    HWND top = FindWindowW(nullptr, u"Navo");
    if (top && top != navo) other = top;
    return other != nullptr;
  }));
  ASSERT_TRUE(PumpUntil([&] { return !Note("othernavo.painted").empty(); }));
  SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_EQ(FindWindowW(nullptr, u"Navo"), other);
  EXPECT_EQ(g_NavoController.FindNavoWindow(), navo);

  // Commands, the map fill and the front are the navigation program's.
  const std::string before = Note("navo.commands");
  g_NavoController.SendIndexedCommand(2);
  EXPECT_TRUE(g_NavoController.RequestUpdate(nullptr));
  EXPECT_EQ(Note("navo.commands").substr(before.size()), "1159 4 02000000\n1326 0\n");
  EXPECT_EQ(Note("othernavo.commands"), "");
  g_NavoController.m_nState = 4;
  g_NavoController.UpdateMapScreen();
  for (auto [window, colour] : {std::pair{navo, COLORREF(0xF800F8)}, std::pair{other, RGB(40, 40, 160)}}) {
    HDC dc = GetDC(window);
    EXPECT_EQ(GetPixel(dc, 10, 10), colour);
    ReleaseDC(window, dc);
  }
  EXPECT_TRUE(g_NavoController.BringToFront(FALSE));
  EXPECT_EQ(GetWindow(Frame(), GW_HWNDFIRST), navo);
  // Its broadcasts are not the navigation side's.
  Broadcast(other, 1015, 0, "othernavo");
  EXPECT_NE(g_ScenarioController.GetState(), SCSTATE_BLOCKED);
  EXPECT_EQ(g_NavoController.m_nState, 4u);
}

TEST_F(PeersTest, LayoutRequestsAndACommandPostedWithoutWaiting) {
  HWND navo = StartNavo();
  ASSERT_NE(navo, nullptr);
  const struct {
    UINT state, request;
    const char* commands;
    UINT layout;
    bool frameDown;  // the frame hidden at the bottom
    bool navoOnTop;
  } cases[] = {
      {0, 0, "", 0, true, false},
      {0, 1, "", 1, false, false},
      {0, 2, "", 2, false, false},
      {4, 0, "1136 0\n", 0, true, true},
      {4, 1, "1134 0\n1326 0\n", 1, false, true},
      {4, 2, "", 7, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " asks " + std::to_string(c.request));
    g_ShellManager.ShowAndRaiseWindow(Frame());
    g_NavoController.m_nState = c.state;
    g_NavoController.m_nLayout = 7;
    const std::string before = Note("navo.commands");
    g_NavoController.ApplyLayout(c.request);
    EXPECT_EQ(g_NavoController.m_nState, 4u);
    EXPECT_EQ(g_NavoController.m_nLayout, c.layout);
    // The frame itself asks for an update when the navigation window comes over it.
    const std::string sent = Note("navo.commands").substr(before.size());
    EXPECT_TRUE(sent == c.commands || (c.navoOnTop && sent == std::string(c.commands) + "1326 0\n")) << sent;
    EXPECT_EQ(IsWindowVisible(Frame()) == FALSE, c.frameDown);
    if (c.navoOnTop) EXPECT_EQ(GetWindow(navo, GW_HWNDPREV), nullptr);
  }
  g_ShellManager.ShowAndRaiseWindow(Frame());

  // Posted: the bytes are those of the call, though the caller reuses them at once.
  uint8_t value[4] = {3, 0, 0, 0};
  const std::string before = Note("navo.commands");
  EXPECT_TRUE(g_NavoController.PostCommand(1164, 4, value));
  value[0] = 9;
  EXPECT_TRUE(PumpUntil([&] { return Note("navo.commands").size() > before.size(); }));
  EXPECT_EQ(Note("navo.commands").substr(before.size()), "1164 4 03000000\n");
}

// The cover over the navigation program when it reports (1011) while in front,
// until no scenario runs; the screen is the cover's, not the program's rearranging.
TEST_F(PeersTest, TheCoverComesOverTheNavigationProgramWhenItReports) {
  HWND navo = StartNavo();
  ASSERT_NE(navo, nullptr);
  NavoFullScreen(navo);
  g_NavoController.BringToFront(FALSE);  // in front, as the start's steps leave it
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == navo; }));
  std::vector<uint32_t> shot = Shot("navo-before-cover.png");
  EXPECT_EQ(Other(shot, kScreen, kNavoRgb), 0u);

  Broadcast(navo, 1011);
  EXPECT_TRUE(IsWindowVisible(g_ChromakeyView.m_hwnd));
  EXPECT_EQ(GetWindow(navo, GW_HWNDFIRST), g_ChromakeyView.m_hwnd);
  shot = Shot("navo-cover-1011.png");
  EXPECT_EQ(Other(shot, kScreen, kHoleRgb), 0u);  // the key colour everywhere, none of the program

  // The cover goes after 3 s, when no scenario runs: the program is seen again.
  AdvanceAndPump(2999);
  EXPECT_TRUE(IsWindowVisible(g_ChromakeyView.m_hwnd));
  AdvanceAndPump(1);
  EXPECT_FALSE(IsWindowVisible(g_ChromakeyView.m_hwnd));
  shot = Shot("navo-after-cover.png");
  EXPECT_EQ(Other(shot, kScreen, kNavoRgb), 0u);
}

TEST_F(PeersTest, RecorderConfigurationCopiesOnlyAPlainFileName) {
  g_GeneralConfigData.m_bVoyra = 1;
  PutRecorder();
  WriteHostFile("SDMMC DISK/Voyra/clip.txt", "clip");
  WriteHostFile("ResidentFlash/System/Satlink.exe", "keep");
  const struct {
    const char* line;
    const char* copied;  // under TEMP, or null
  } cases[] = {
      {"..\\..\\ResidentFlash\\System\\Satlink.exe\r\n", nullptr},
      {"../clip.txt\n", nullptr},
      {"C:clip.txt\n", nullptr},
      {"clip.txt\r\n", "clip.txt"},
      {"missing.txt\n", nullptr},  // the recorder still starts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteHostFile("SDMMC DISK/Voyra/voyra.cfg", c.line);
    g_VOYRAController = VOYRAController();
    g_VOYRAController.StartVoyra(0, 0);
    HWND voyra = WaitForWindow(u"VOYRA");
    ASSERT_NE(voyra, nullptr);
    EXPECT_FALSE(g_VOYRAController.m_peers.IsEmpty());
    if (c.copied) EXPECT_EQ(ReadHostFile(std::string("TEMP/") + c.copied), "clip");
    EXPECT_FALSE(HostExists("TEMP/Satlink.exe"));
    EXPECT_EQ(ReadHostFile("ResidentFlash/System/Satlink.exe"), "keep");
    g_VOYRAController.CloseVoyra();
    EXPECT_TRUE(PumpUntil([] { return FindWindowW(nullptr, u"VOYRA") == nullptr; }));
    std::remove(HostPath("TEMP/clip.txt").c_str());
  }
}

TEST_F(PeersTest, RecorderPopupsOnlyWhenAskedAndItsCommandsAroundAScenario) {
  g_GeneralConfigData.m_bVoyra = 1;
  // No recorder on the card: its popup only when the start asks for popups,
  // 19 without a card at all.
  const struct {
    bool card;
    BYTE showPopups;
    std::vector<std::string> scenarios;
  } starts[] = {{true, 0, {}}, {true, 1, {"15,20"}}, {false, 1, {"15,19"}}, {false, 0, {}}};
  for (const auto& c : starts) {
    SCOPED_TRACE(std::string(c.card ? "card" : "no card") + " popups " + std::to_string(c.showPopups));
    if (!c.card) std::filesystem::rename(HostPath("SDMMC DISK"), HostPath("card.away"));
    ClearCalls();
    g_VOYRAController.StartVoyra(0, c.showPopups);
    Pump();
    EXPECT_EQ(Scenarios(), c.scenarios);
    if (!c.card) std::filesystem::rename(HostPath("card.away"), HostPath("SDMMC DISK"));
    for (int i = 0; i < 60; ++i) AdvanceAndPump(100);  // the popup closes itself
    EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_IDLE);
  }

  // Shown, the recorder is told to leave when a scenario starts, loses its
  // permission, and gets it back at the end unless the scenario shows a popup.
  PutRecorder();
  g_VOYRAController.StartVoyra(0, 0);
  HWND voyra = WaitForWindow(u"VOYRA");
  ASSERT_NE(voyra, nullptr);
  FromRecorder(voyra, 1524, 1);
  ASSERT_EQ(g_VOYRAController.m_bShown, 1);
  const struct {
    UINT scenario;
    int parameter;
    const char* messages;
  } runs[] = {
      {SCENARIO_MAINMENU, 0, "1527 10 0\n1527 12 0\n1527 12 1\n"},
      {SCENARIO_POPUP, 0, "1527 10 0\n1527 12 0\n"},  // the navigation notice
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.scenario);
    g_GeneralConfigData.SetCurrentMode(1);
    const std::string before = Note("voyra.messages");
    g_ScenarioController.RunScenario(r.scenario, r.parameter);
    for (int i = 0; i < 30; ++i) AdvanceAndPump(100);
    EXPECT_EQ(g_ScenarioController.GetState(), r.scenario == SCENARIO_POPUP ? SCSTATE_BLOCKED : SCSTATE_IDLE);
    const size_t want = before.size() + std::strlen(r.messages);
    PumpUntil([&] { return Note("voyra.messages").size() >= want; });
    PumpUntil([] { return false; }, 10);  // nothing more on its way
    EXPECT_EQ(Note("voyra.messages").substr(before.size()), r.messages);
  }
  g_VOYRAController.CloseVoyra();
  EXPECT_TRUE(PumpUntil([] { return FindWindowW(nullptr, u"VOYRA") == nullptr; }));
}

TEST_F(PeersTest, RecorderHandOffOfTypeACAndB) {
  // Off: nothing the recorder says is heard, nor a card insertion.
  g_GeneralConfigData.m_bVoyra = 1;
  PutRecorder();
  g_VOYRAController.StartVoyra(1, 1);
  HWND voyra = WaitForWindow(u"VOYRA");
  ASSERT_NE(voyra, nullptr);
  AdvanceAndPump(500);  // the show state after 500 ms
  EXPECT_TRUE(PumpUntil([&] { return Note("voyra.messages") == "1527 11 0\n"; }));
  g_GeneralConfigData.m_bVoyra = 0;
  FromRecorder(voyra, 1524, 1);
  EXPECT_EQ(g_VOYRAController.m_bShown, 0);
  WriteHostFile("SDMMC DISK/Voyra/VoyraInfo.Cfg", "1");
  SendMessageW(Frame(), WM_SD_INSERTED, 1, 0);
  EXPECT_EQ(g_VOYRAController.m_nType, 0u);
  g_GeneralConfigData.m_bVoyra = 1;

  // AC: the rectangle watch only after a hide.
  FromRecorder(voyra, 1524, 1);
  EXPECT_EQ(g_VOYRAController.m_bShown, 1);
  EXPECT_EQ(g_VOYRAController.m_bWatchPending, 0);
  RunWhileClockRuns([&] { FromRecorder(voyra, 1525, 0); });  // waits 50 ms
  EXPECT_EQ(g_VOYRAController.m_bShown, 0);
  EXPECT_EQ(g_VOYRAController.m_bWatchPending, 1);
  FromRecorder(voyra, 1524, 1);
  AdvanceAndPump(1000);
  EXPECT_EQ(g_VOYRAController.m_bWatchPending, 0);  // the watch runs every 100 ms now

  // The permission around a scenario, and leave while shown.
  std::string before = Note("voyra.messages");
  g_VOYRAController.Leave();
  g_VOYRAController.SetPermission(0, 1);
  g_VOYRAController.SetPermission(1, 1);
  EXPECT_TRUE(PumpUntil([&] { return Note("voyra.messages").size() >= before.size() + 3 * 10; }));
  EXPECT_EQ(Note("voyra.messages").substr(before.size()), "1527 10 0\n1527 12 0\n1527 12 1\n");

  // DIC keys reach the board.
  board::ClearCallLog();
  FromRecorder(voyra, 1528, 126);
  FromRecorder(voyra, 1528, 125);
  RunWhileClockRuns([&] { FromRecorder(voyra, 1528, 131); });  // the panel goes off 100 ms first
  EXPECT_EQ(CallsNamed("SetLCDPower"), (std::vector<std::string>{"0", "1", "0"}));  // the reset turns it off
  EXPECT_EQ(g_resets, 1);

  // Type B: the video input handed over after a second unless the camera has it.
  g_VOYRAController.m_nType = 1;
  before = Note("voyra.messages");
  FromRecorder(voyra, 1533, 2);
  AdvanceAndPump(999);
  EXPECT_EQ(Note("voyra.messages"), before);
  AdvanceAndPump(1);
  EXPECT_TRUE(PumpUntil([&] { return Note("voyra.messages") == before + "1536 1 0\n"; }));
  FromRecorder(voyra, 1533, 0);
  EXPECT_TRUE(PumpUntil([&] { return Note("voyra.messages") == before + "1536 1 0\n1536 0 0\n"; }));
  g_RearCamEventHandler.m_bCameraOn = 1;
  FromRecorder(voyra, 1533, 2);
  AdvanceAndPump(1000);
  EXPECT_TRUE(PumpUntil([&] { return Note("voyra.messages") == before + "1536 1 0\n1536 0 0\n1536 0 0\n"; }));
  g_RearCamEventHandler.m_bCameraOn = 0;

  g_VOYRAController.CloseVoyra();
  EXPECT_TRUE(PumpUntil([] { return FindWindowW(nullptr, u"VOYRA") == nullptr; }));
}

}  // namespace

namespace {

// The bar drawn with the default skin over the navigation stand-in.
class NaviBarTest : public PeersTest {
 protected:
  void SetUp() override {
    PeersTest::SetUp();
    ASSERT_EQ(hutest::InstallDefaultSkin(Root()), "");
  }
  RECT FrameRect() {
    RECT r{};
    GetWindowRect(Frame(), &r);
    return r;
  }
};

TEST_F(NaviBarTest, BarOverTheNavigationProgramAndItsButtons) {
  g_Skin.FreeImages();  // the frame loaded the skin before it was drawn
  ASSERT_TRUE(g_Skin.LoadImages(1));
  HWND navo = StartNavo();
  ASSERT_NE(navo, nullptr);
  NavoFullScreen(navo);
  g_NavoController.m_nState = 4;
  g_GeneralConfigData.SetCurrentMode(512);
  g_ShellManager.ShowViewOnTop(4096);
  g_NaviBarController.Show();
  SetWindowPos(Frame(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  Pump();
  RECT r = FrameRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right - r.left, 245);
  EXPECT_EQ(r.bottom - r.top, 55);
  EXPECT_EQ(g_NaviBarController.m_nState, 4u);
  // The four buttons in the corner, the navigation program's own picture everywhere else.
  std::vector<uint32_t> shot = Shot("navibar.png");
  EXPECT_EQ(Other(shot, RECT{245, 0, 800, 480}, kNavoRgb), 0u);
  EXPECT_EQ(Other(shot, RECT{0, 55, 245, 480}, kNavoRgb), 0u);
  for (int b = 0; b < 4; ++b) {
    const RECT button{60 * b, 0, 60 * b + 60, 51};
    EXPECT_EQ(Other(shot, button, kNavoRgb), 60u * 51u) << "button " << b;  // none of the program shows
    EXPECT_GT(Other(shot, button, kHoleRgb), 0u) << "button " << b;        // a picture, not a hole
  }

  // Shown again: the frame stays where it is.
  MoveWindow(Frame(), 5, 0, 245, 55, TRUE);
  g_NaviBarController.Show();
  EXPECT_EQ(FrameRect().left, 5);

  // A press moves the frame off the screen and covers the navigation program in the key colour.
  const struct {
    WPARAM button;
    int warning, dmb, movie;
    std::vector<std::string> scenarios;
  } presses[] = {
      {5, 0, 0, 0, {}},          // past the four buttons: no scenario
      {0, 0, 0, 0, {"0,0"}},
      {1, 1, 4, 0, {"7,0"}},     // T-DMB already runs: no warning
      {1, 1, 0, 0, {"15,8"}},
      {2, 1, 0, 0, {"5,0"}},
      {3, 1, 0, 0, {"15,10"}},
      {3, 0, 0, 0, {"2,0"}},
  };
  bool shotTaken = false;
  for (const auto& p : presses) {
    SCOPED_TRACE(p.button);
    ClearCalls();
    g_GeneralConfigData.m_bWarning = BYTE(p.warning);
    g_DMBController.m_nState = UINT(p.dmb);
    g_MovieController.m_nState = UINT(p.movie);
    g_NavoController.BringToFront(FALSE);
    MoveWindow(Frame(), 0, 0, 245, 55, TRUE);
    SetWindowPos(Frame(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SendMessageW(Frame(), 9737, p.button, 0);
    EXPECT_EQ(FrameRect().left, 800);
    EXPECT_TRUE(IsWindowVisible(g_ChromakeyView.m_hwnd));
    EXPECT_EQ(GetWindow(navo, GW_HWNDFIRST), g_ChromakeyView.m_hwnd);
    if (!shotTaken) {
      shot = Shot("navibar-press.png");
      EXPECT_EQ(Other(shot, kScreen, kHoleRgb), 0u);
      shotTaken = true;
    }
    Pump();
    EXPECT_EQ(Scenarios(), p.scenarios);
    AdvanceAndPump(1000);
    // The cover goes after a second unless a scenario still runs.
    if (p.scenarios.empty()) EXPECT_FALSE(IsWindowVisible(g_ChromakeyView.m_hwnd));
    for (int i = 0; i < 30; ++i) AdvanceAndPump(100);
  }
  g_DMBController.m_nState = g_MovieController.m_nState = 0;
}

TEST_F(PeersTest, TheZOrderWatchStopsAfterTenRoundsBehindTheFrame) {
  HWND navo = StartNavo();
  ASSERT_NE(navo, nullptr);
  // The navigation window right behind the frame.
  SetWindowPos(navo, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(Frame(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_EQ(GetWindow(Frame(), GW_HWNDNEXT), navo);
  g_GeneralConfigData.SetCurrentMode(1);
  Broadcast(navo, 1100, 2);
  for (int round = 1; round <= 10; ++round) {
    AdvanceAndPump(10);
    EXPECT_EQ(g_NavoController.m_nZOrderTries, round == 10 ? 0u : UINT(round)) << round;
  }
  AdvanceAndPump(100);
  EXPECT_EQ(g_NavoController.m_nZOrderTries, 0u);  // stopped: no eleventh round
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 1u);

  // Over the frame: the cover goes and the mode is the navigation's.
  g_ChromakeyView.ShowWindow(SW_SHOW);
  SetWindowPos(navo, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Broadcast(navo, 1100, 2);
  AdvanceAndPump(10);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 512u);
  EXPECT_FALSE(IsWindowVisible(g_ChromakeyView.m_hwnd));
}

}  // namespace
