// The scenario steps: the reload of the last file, the T-DMB start, the
// layer and renderer steps, the photo and navigation steps, the popups'
// order, the frame's place in the z-order, and where the UI thread sleeps.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "photo/photo.h"
#include "playback/camera.h"
#include "screens/avin.h"
#include "scenario_fixture.h"
#include "shell/records.h"
#include "tdmb/filter_data.h"
#include "tdmb/ts_player.h"

namespace {

using shelltest::Called;
using shelltest::g_moduleCalls;
using shelltest::g_stepRuns;
using shelltest::ResetModules;
using shelltest::ScenarioRunTest;
using shelltest::ShellTest;

class ScenarioStepTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    g_ScenarioController = ScenarioController();
    g_NavoController = NavoController();
    g_MovieData.m_bNeedsRescan = 0;
    g_MovieData.m_playList.Clear();
    g_MovieData.m_folderList.Clear();
    g_MovieData.m_currentFolder = CString();
    g_MusicData.m_bNeedsRescan = 0;
    g_MusicData.m_playList.Clear();
    g_MusicData.m_folderList.Clear();
    g_MusicData.m_currentFolder = CString();
    ResetModules();
    g_moduleCalls.clear();
    omnideck::SetModuleTrace(&shelltest::RecordModuleCall);
  }
  void TearDown() override {
    omnideck::SetModuleTrace(nullptr);
    ShellTest::TearDown();
  }
  static int Count(const std::string& prefix) {
    int n = 0;
    for (const auto& c : g_moduleCalls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
};

// Steps 12 and 24 share their algorithm; each case runs for both players.
TEST_F(ScenarioStepTest, ReloadOfTheLastFile) {
  struct Player {
    const char* name;
    std::function<void()> step;
    std::function<void(const WCHAR*)> setLast;
    MovieData* movie;
    const char* lock;
  };
  const Player players[] = {
      {"MovieController", [] { g_ScenarioController.MovieLoadCheckPlay(); },
       [](const WCHAR* p) { g_GeneralMovieConfig.SetLastFile(p); }, &g_MovieData, "MovieController::LockInput(3000,0)"},
      {"MusicController", [] { g_ScenarioController.MusicLoadCheckPlay(); },
       [](const WCHAR* p) { g_GeneralMusicConfig.SetLastFile(p); }, nullptr, "MusicController::LockInput(1700,0)"},
  };
  WriteHostFile("SDMMC DISK/Media/a.avi", "x");
  WriteHostFile("SDMMC DISK/Media/b.avi", "x");
  for (const auto& p : players) {
    SCOPED_TRACE(p.name);
    const std::string who = p.name;
    CMediaList& folder = p.movie ? g_MovieData.m_folderList : g_MusicData.m_folderList;
    CMediaList& play = p.movie ? g_MovieData.m_playList : g_MusicData.m_playList;
    CString& current = p.movie ? g_MovieData.m_currentFolder : g_MusicData.m_currentFolder;
    BYTE& rescan = p.movie ? g_MovieData.m_bNeedsRescan : g_MusicData.m_bNeedsRescan;

    // The last file is gone: the storage roots are listed and nothing plays.
    current = CString(u"\\old");
    p.setLast(u"\\SDMMC DISK\\Media\\gone.avi");
    g_moduleCalls.clear();
    p.step();
    EXPECT_TRUE(Called(who + "::ResetFolderList"));
    EXPECT_TRUE(Called(who + "::BrowseFolder(0,"));  // the empty folder: the roots
    EXPECT_FALSE(Called(who + "::PlayIndexLater"));
    EXPECT_TRUE(current.IsEmpty());
    EXPECT_TRUE(Called(p.lock));

    // It is there but not in the list: nothing, the list left alone.
    p.setLast(u"\\SDMMC DISK\\Media\\b.avi");
    CMediaItem a;
    a.m_path = u"\\SDMMC DISK\\Media\\a.avi";
    folder.Clear();  // the roots listed above
    folder.Add(a);
    g_moduleCalls.clear();
    p.step();
    EXPECT_FALSE(Called(who + "::ResetFolderList"));
    EXPECT_FALSE(Called(who + "::PlayIndexLater"));
    EXPECT_EQ(std::u16string(current.GetString()), u"\\SDMMC DISK\\Media");
    EXPECT_EQ(play.GetCount(), 0);

    // In the list (found without regard to case): copied and played.
    CMediaItem b;
    b.m_path = u"\\SDMMC DISK\\MEDIA\\B.AVI";
    folder.Add(b);
    g_moduleCalls.clear();
    p.step();
    EXPECT_TRUE(Called(who + "::PlayIndexLater(1,"));
    EXPECT_EQ(play.GetCount(), 2);

    // The rescan flag: one scan worker, then the next run starts none.
    rescan = 1;
    g_moduleCalls.clear();
    p.step();
    p.step();
    EXPECT_EQ(Count(who + "::StartScanThread"), 1);
    EXPECT_EQ(rescan, 0);
    // The second run plays the last file; the scan worker, once its hand-over
    // is pumped, plays it as well.
    EXPECT_GE(Count(who + "::PlayIndexLater"), 1);
    EXPECT_LE(Count(who + "::PlayIndexLater"), 2);
  }
}

TEST_F(ScenarioStepTest, TdmbScanAndPlayByItsState) {
  struct Case {
    const char* what;
    UINT state, dmb, dab, band;
    std::vector<std::string> expected, absent;
    UINT stateAfter;
  };
  const Case cases[] = {
      {"no channels: scan and searching", 0, 0, 0, 0,
       {"DMBController::LockInput(3000,0)", "DMBController::LeaveTpegOnlyMode", "DMBController::LoadChannelList",
        "DMBView::SetStatusText(2,", "DMBController::StartScan", "DMBController::SetMute"},
       {"DMBController::ChangeChannel"}, 4},
      {"DAB channels: the last DAB channel tuned", 0, 0, 3, 1,
       {"DMBController::LoadChannelList", "DMBController::ChangeChannel(2,", "DMBController::SetMute"},
       {"DMBController::StartScan"}, 4},
      {"state 5: retuned only", 5, 4, 0, 0,
       {"DMBController::ChangeChannel(7,", "DMBController::SetMute"},
       {"DMBController::LoadChannelList", "DMBController::StartScan", "DMBController::LeaveTpegOnlyMode"}, 5},
      {"state 4: mute and TPEG state only", 4, 4, 0, 0, {"DMBController::SetMute(1,"},
       {"DMBController::LoadChannelList", "DMBController::StartScan", "DMBController::ChangeChannel"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_DMBController = DMBController();
    g_DMBController.m_nState = c.state;
    g_TDMBState.SetTpegOnlyMode(0);
    // The channel store holds the counts; the step loads the lists from its files.
    g_FilterData.OpenChannelFiles(0);
    g_FilterData.ClearChannels();
    for (UINT i = 0; i < c.dmb + c.dab; ++i) {
      TDMB_CHANNEL ch{};
      ch.Ensemble.Channel_Type = i < c.dmb ? 2 : 1;
      ch.Ensemble.Service_Id = 100 + i;
      g_FilterData.AddChannel(&ch, 0);
    }
    g_FilterData.SaveChList();
    g_DMBConfig.m_nListKind = c.band;
    g_DMBConfig.m_nDmbIndex = 5;
    g_DMBConfig.m_nDabIndex = 2;
    g_DMBScreenState.m_nCurrentChannel = 7;
    g_GeneralConfigData.SetDmbMute(1);
    g_moduleCalls.clear();
    g_ScenarioController.DmbScanAndPlay();
    for (const auto& e : c.expected) EXPECT_TRUE(Called(e)) << e;
    for (const auto& e : c.absent) EXPECT_FALSE(Called(e)) << e;
    EXPECT_EQ(g_DMBController.m_nState, c.stateAfter);
    EXPECT_EQ(g_DMBController.m_nPlayMode, c.band == 1 ? 1u : 2u);
  }
  // Both counts 0: the screen shows the searching status.
  g_FilterData.ClearChannels();
  g_FilterData.SaveChList();
  g_DMBController = DMBController();
  g_ScenarioController.DmbScanAndPlay();
  EXPECT_EQ(g_DMBController.m_nScreenStatus, 2u);
}

TEST_F(ScenarioStepTest, RendererAndLayerSteps) {
  // 37 hides the T-DMB video only while T-DMB is active.
  g_DMBController.m_nState = 0;
  g_ScenarioController.RunStep(37);
  EXPECT_FALSE(Called("DMBController::SetRenderRect"));
  g_DMBController.m_nState = 4;
  g_ScenarioController.RunStep(37);
  EXPECT_TRUE(Called("DMBController::SetRenderRect(784,471)"));
  EXPECT_EQ(g_DMBController.m_renderRect.right, 16);

  // 19-21: a paused movie moves its still frame; a playing one resizes the renderer.
  const struct {
    UINT step;
    RECT rect;
  } moves[] = {{19, {94, 73, 464, 333}}, {20, {408, 107, 796, 383}}, {21, {0, 0, 800, 480}}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.step);
    g_MoviePlayCtl.m_rcVideo = CRect(0, 0, 0, 0);
    g_MoviePlayCtl.m_nPlayState = 2;
    g_ScenarioController.RunStep(m.step);
    EXPECT_EQ(g_MoviePlayCtl.m_rcVideo.right, m.rect.right);
    EXPECT_EQ(g_MoviePlayCtl.m_rcVideo.top, m.rect.top);
    g_MoviePlayCtl.m_rcVideo = CRect(0, 0, 0, 0);
    g_MoviePlayCtl.m_nPlayState = 1;
    g_ScenarioController.RunStep(m.step);
    EXPECT_EQ(g_MoviePlayCtl.m_rcVideo.right, 0);  // the renderer's size only
  }

  // The camera's key colour follows the key-colour mode.
  g_ShellManager.m_nKeyColorMode = 1;
  g_ScenarioController.RunStep(55);
  EXPECT_EQ(g_AviPlayCtl.GetKeyColor(), RGB(16, 0, 16));
  g_ShellManager.m_nKeyColorMode = 0;
  g_ScenarioController.RunStep(55);
  EXPECT_EQ(g_AviPlayCtl.GetKeyColor(), RGB(248, 0, 248));
  platform::board::ClearCallLog();
  g_ScenarioController.RunStep(61);
  std::string decoder;
  for (const auto& call : platform::board::ReadCallLog()) decoder += call.name + "(" + call.args + ") ";
  EXPECT_NE(decoder.find("VDC1:IOCTL_VDC_SET_INPUT(0x1)"), std::string::npos) << decoder;
  // The AV-in view paints black until the adjustment's screen is keyed again.
  g_ScenarioController.RunStep(66);
  EXPECT_EQ(g_AvinView.m_bKeyColor, 0);
  g_ScenarioController.RunStep(67);
  EXPECT_EQ(g_AvinView.m_bKeyColor, 1);
  // Entering the adjustment through its filter step switches the parking line on.
  platform::board::ClearCallLog();
  g_ScenarioController.RunStep(63);
  EXPECT_EQ(g_AvinController.GetSubState(), 1u);
  EXPECT_TRUE(Called("AviPlayCtl::Start"));
  std::string board;
  for (const auto& call : platform::board::ReadCallLog()) board += call.name + "(" + call.args + ") ";
  EXPECT_NE(board.find("SetChangeParkingLineMode(1)"), std::string::npos) << board;
}

class ScenarioStepFrameTest : public ScenarioRunTest {};

// The photo steps drive the real viewer, so the frame (with the photo window) is made.
TEST_F(ScenarioStepFrameTest, PhotoSteps) {
  // 45 in photo state 6 shows the window without touching its layout.
  g_PhotoController.m_nState = 6;
  g_PhotoData.m_iCurrentScreen = 9;
  g_ScenarioController.RunStep(45);
  EXPECT_FALSE(Called("PhotoController::ShowMainView"));
  EXPECT_FALSE(Called("PhotoController::RestoreMainView"));
  EXPECT_TRUE(Called("PhotoView::RefreshAndRedraw"));
  EXPECT_EQ(g_PhotoController.GetCurrentScreen(), 9);
  // Running on the thumbnails: the browse list back.
  g_PhotoController.m_nState = 4;
  g_ScenarioController.RunStep(45);
  EXPECT_TRUE(Called("PhotoController::RestoreMainView"));

  // 50 loads the list with a card or USB storage on any port.
  const struct {
    BYTE sd, usb1, usb2, usb3;
    bool loads;
  } storage[] = {{0, 0, 0, 0, false}, {0, 0, 1, 0, true}, {0, 0, 0, 1, true}, {1, 0, 0, 0, true}, {0, 1, 0, 0, true}};
  for (const auto& s : storage) {
    g_StorageStatus = StorageStatus();
    g_StorageStatus.SetSDCardPresent(s.sd);
    g_StorageStatus.SetUSBStatus(1, s.usb1);
    g_StorageStatus.SetUSBStatus(2, s.usb2);
    g_StorageStatus.SetUSBStatus(3, s.usb3);
    g_moduleCalls.clear();
    g_ScenarioController.RunStep(50);
    EXPECT_EQ(Called("PhotoController::StartLoadThread"), s.loads)
        << int(s.sd) << int(s.usb1) << int(s.usb2) << int(s.usb3);
    g_PhotoController.StopLoadThread();
  }
}


// The camera preview's start on the AV-in screen is finished by the frame a
// second later: the AV input's volume and switch on the board, the video on the whole screen.
TEST_F(ScenarioStepFrameTest, TheAvinPreviewStartIsFinishedASecondLater) {
  auto avinCalls = [] {
    std::string out;
    for (const auto& c : platform::board::ReadCallLog())
      if (c.name.rfind("SetAVIN", 0) == 0) out += c.name + "(" + c.args + ")\n";
    return out;
  };
  g_GeneralConfigData.SetCurrentMode(1);
  platform::board::ClearCallLog();
  Start(SCENARIO_AVIN);  // the steps up to the start of the preview run at once, the pause follows
  auto run = std::find_if(g_stepRuns.begin(), g_stepRuns.end(), [](const auto& r) { return r.step == SCSTEP_AVIN_RUN_FILTER; });
  ASSERT_NE(run, g_stepRuns.end()) << Trace();
  const uint64_t timerSet = run->end;
  // Virtual time moves to the next deadline whenever this thread waits, also on a lock a player's
  // thread holds: the calls are timed from the step's end, and a jump lands at most on their timer.
  for (int i = 0; i < 300 && avinCalls().empty(); ++i) Pass(10);
  const uint64_t calledAt = Elapsed();
  EXPECT_EQ(avinCalls(), "SetAVINVolume(7)\nSetAVIN(1)\n");
  // Never before their second; how late depends on the scenario's own steps and pauses, during
  // which the timer waits for the thread (the loop's three seconds bound it).
  EXPECT_GE(calledAt, timerSet + 1000) << Trace();
  RECT video{};
  g_AviPlayCtl.GetVideoRect(&video);
  EXPECT_EQ(video.left, 0);
  EXPECT_EQ(video.right, 800);
  EXPECT_EQ(video.bottom, 480);
  RunPending();
  StopClock();
  RunWhileClockRuns([] { g_AviPlayCtl.Stop(); });
}

TEST_F(ScenarioStepFrameTest, ANavigationProgramThatCannotStartOpensItsNotice) {
  g_GeneralConfigData.SetCurrentMode(1);
  g_GeneralConfigData.SetPrevMode(16);
  Run(SCENARIO_NAVO);
  // 69 fails: no step after it, no mode written by it; the notice popup follows.
  EXPECT_EQ(Steps(), "2@0 73@0 37@0 18@0 69@0 2@0 91@0") << Trace();
  EXPECT_TRUE(Called("PopupController::Show(0,"));
  EXPECT_EQ(g_NavoController.m_nState, 0u);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 256u);
  EXPECT_EQ(g_GeneralConfigData.GetPrevMode(), 16u);
  EXPECT_EQ(g_nPopupOriginMode, 1u);
}

TEST_F(ScenarioStepFrameTest, AStartedNavigationProgramHoldsTheScenarioUntilResumed) {
  MapProgram(u"\\SDMMC DISK\\KPL\\Bin\\KPLNaviApp_KR.exe");
  g_GeneralConfigData.SetCurrentMode(1);
  Start(SCENARIO_NAVO);
  Pass(2000);
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_SUSPENDED);
  ASSERT_EQ(g_stepRuns.size(), 5u);
  EXPECT_EQ(g_stepRuns.back().step, UINT(SCSTEP_NAVO_START));
  EXPECT_EQ(g_stepRuns.back().slept, 1000u);
  EXPECT_EQ(g_NavoController.m_nState, 1u);
  ASSERT_NE(WaitForWindow(u"Navo"), nullptr);
  g_ScenarioController.Resume();  // as the navigation supervision does
  RunPending(false);
  EXPECT_EQ(Steps(), "2@0 73@0 37@0 18@0 69@0 70@3000");
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 512u);
  EXPECT_EQ(g_NavoController.m_nState, 4u);
}

TEST_F(ScenarioStepFrameTest, TheNavigationRemovedPopupComesOnTopAfterItIsFilled) {
  HWND view = GetDlgItem(Frame(), ID_POPUP_VIEW);
  ASSERT_NE(view, nullptr);
  static int visibleAtShow;
  static HWND popupView;
  popupView = view;
  shelltest::g_onModuleCall = [](const std::string& call) {
    if (call.rfind("PopupController::Show", 0) == 0) visibleAtShow = IsWindowVisible(popupView) ? 1 : 0;
  };
  ShowWindow(view, SW_HIDE);
  visibleAtShow = -1;
  g_ScenarioController.RunStep(92);
  EXPECT_EQ(visibleAtShow, 0);
  EXPECT_TRUE(IsWindowVisible(view));
  ShowWindow(view, SW_HIDE);
  visibleAtShow = -1;
  g_ScenarioController.RunStep(91);
  EXPECT_EQ(visibleAtShow, 1);
  EXPECT_EQ(g_PopupController.m_nKind, 0u);
  // Frame full for both.
  RECT r{};
  GetWindowRect(Frame(), &r);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 480);
}

TEST_F(ScenarioStepFrameTest, TheFrameGoesToTheTopAndTheBottomOfTheZOrder) {
  // The programs started with the frame have opened their windows first.
  ASSERT_NE(WaitForWindow(u"Satlink"), nullptr);
  ASSERT_NE(WaitForWindow(u"ALERTPANE"), nullptr);
  HWND other = CreateWindowExW(0, u"static", u"other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
  ASSERT_NE(other, nullptr);
  auto place = [](HWND w) {
    int i = 0;
    for (HWND h = GetWindow(w, GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT), ++i)
      if (h == w) return i;
    return -1;
  };
  auto last = [](HWND w) {
    HWND h = w, next;
    while ((next = GetWindow(h, GW_HWNDNEXT)) != nullptr) h = next;
    return h;
  };
  g_ScenarioController.RunStep(SCSTEP_SET_OUR_APP_LAST);
  EXPECT_LT(place(other), place(Frame()));
  EXPECT_EQ(last(Frame()), Frame());
  g_ScenarioController.RunStep(SCSTEP_SET_OUR_APP_TOP);
  EXPECT_LT(place(Frame()), place(other));
  EXPECT_EQ(GetForegroundWindow(), Frame());
  DestroyWindow(other);
}

// Every scenario from every mode and sub-state, with every player active:
// the UI thread sleeps only 300 ms in steps 56 and 68 (and, tested apart,
// 1000 ms in the start of the navigation program and 2000 ms in the alert
// without AlertPane; and 1000 ms when a module's follow-up starts the T-DMB
// from its stop). One test per mode and sub-state, so they run side by side.
struct Place {
  UINT mode, sub;
};
class ScenarioSleepTest : public ScenarioRunTest, public ::testing::WithParamInterface<Place> {};

TEST_P(ScenarioSleepTest, TheUiThreadSleepsOnlyInTheCameraStops) {
  const Place p = GetParam();
  std::set<UINT> sleepers;
  for (UINT id = 0; id <= 21; ++id) {
    if (id == SCENARIO_RUN_NEXT_STEP || id == SCENARIO_EWS_POPUP) continue;
    SCOPED_TRACE(std::to_string(id) + " from " + std::to_string(p.mode) + "/" + std::to_string(p.sub));
    ResetModules();
    g_GeneralConfigData.SetCurrentMode(p.mode);
    g_MovieData.m_nScreenMode = p.sub;
    g_MusicData.m_nLayout = p.sub;
    g_DMBController.m_nLayout = p.sub;
    g_AvinController.m_nSubState = p.sub;
    g_MovieController.m_nState = g_MusicController.m_nState = g_DMBController.m_nState = 4;
    g_PhotoController.m_nState = g_AvinController.m_nState = g_ScreenSaverController.m_nState = 4;
    g_MoviePlayCtl.m_nPlayState = 1;
    Run(id, 1);
    // A popup shown (asked for, or after a navigation start that failed) holds
    // scenarios back from 10 ms after it shows until it closes.
    Pass(10);
    // A module's thread may ask for the next scenario after the run ended (later on a busy
    // machine): that one runs too, and its steps are held to the same rule.
    for (int i = 0; i < 5 && g_ScenarioController.GetState() != SCSTATE_IDLE; ++i) {
      if (g_ScenarioController.GetState() == SCSTATE_BLOCKED) g_ScenarioController.Unblock();
      else RunPending();
      Pass(10);
    }
    ASSERT_EQ(g_ScenarioController.GetState(), SCSTATE_IDLE);
    bool followUp = false;
    for (const auto& s : g_stepRuns) {
      if (s.step == 56 || s.step == 68) {
        EXPECT_EQ(s.slept, 300u) << s.step;
        sleepers.insert(s.step);
      } else if (followUp && s.step == 31 && s.slept == 1000) {
        // A follow-up that starts the T-DMB from its stop leaves TPEG-only reception,
        // with the one-second pause of that switch.
      } else {
        EXPECT_EQ(s.slept, 0u) << s.step << "\n" << Trace();
      }
      if (s.step == SCSTEP_END) followUp = true;
    }
  }
  // The T-DMB start stops the camera view (sub-state 0) or the adjustment (1).
  const bool dmbStart = p.mode != 256 && p.mode != 4096 && p.mode != 32769 && !(p.mode == 4 && p.sub == 2);
  if (dmbStart && p.sub == 0) EXPECT_TRUE(sleepers.count(56));
  if (dmbStart && p.sub == 1) EXPECT_TRUE(sleepers.count(68));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ScenarioSleepTest,
                         ::testing::Values(Place{0, 0}, Place{1, 0}, Place{2, 0}, Place{4, 0}, Place{4, 1},
                                           Place{4, 2}, Place{8, 0}, Place{8, 1}, Place{8, 2}, Place{8, 4},
                                           Place{16, 0}, Place{16, 1}, Place{32, 0}, Place{64, 0}, Place{64, 1},
                                           Place{128, 0}, Place{256, 0}, Place{512, 0}, Place{4096, 0},
                                           Place{32769, 0}),
                         [](const ::testing::TestParamInfo<Place>& info) {
                           return "Mode" + std::to_string(info.param.mode) + "Sub" + std::to_string(info.param.sub);
                         });

TEST_F(ScenarioStepFrameTest, TheAlertWaitsForAlertPaneOnlyWhenItIsMissing) {
  ASSERT_NE(WaitForWindow(u"ALERTPANE"), nullptr);
  g_GeneralConfigData.SetCurrentMode(1);
  EXPECT_EQ(Run(SCENARIO_EWS_POPUP), 1000u);
  ASSERT_EQ(g_stepRuns.size(), 1u);
  EXPECT_EQ(g_stepRuns[0].slept, 0u);
  SendMessageTimeoutW(FindWindowW(nullptr, u"ALERTPANE"), WM_CLOSE, 0, 0, SMTO_NORMAL, 2000, nullptr);
  ASSERT_TRUE(PumpUntil([] { return FindWindowW(nullptr, u"ALERTPANE") == nullptr; }));
  EXPECT_EQ(Run(SCENARIO_EWS_POPUP), 3000u);
  ASSERT_EQ(g_stepRuns.size(), 1u);
  EXPECT_EQ(g_stepRuns[0].slept, 2000u);
}

}  // namespace
