// The scenario controller on the frame in virtual time: the runner, its
// pauses and end, suspension and blocking, the drive recorder's permission,
// timer 5179, and the road of one request.
#include <string>

#include "scenario_fixture.h"

namespace {

using shelltest::g_moduleCalls;
using shelltest::g_runStart;
using shelltest::g_stepRuns;
using shelltest::ScenarioRunTest;

// Steps() prints each step as id@milliseconds since the run began, so the expected strings check
// both order and pauses. Time is virtual: Pass() moves it by a set amount, and RunPending()
// carries the scenario to its end.
class ScenarioTest : public ScenarioRunTest {};

TEST_F(ScenarioTest, TheRoadOfOneRequest) {
  // The movie plays; the main menu's music button asks for the music screen.
  g_GeneralConfigData.SetCurrentMode(1);
  g_GeneralConfigData.SetPrevMode(0);
  g_MovieController.m_nState = 4;
  g_MusicController.m_nState = 0;
  // The movie is active, so step 15 comes in with its 300 ms pause, and step 24 adds 1000 ms. Step
  // 110 therefore falls at 300 + 1000 = 1300, and the run ends in the same millisecond because 110
  // has no pause.
  uint64_t took = Run(SCENARIO_MUSIC);
  EXPECT_EQ(Steps(), "2@0 15@0 22@300 24@300 110@1300") << Trace();
  EXPECT_EQ(took, 1300u);
  EXPECT_EQ(g_GeneralConfigData.GetPrevMode(), 1u);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 16u);
  EXPECT_EQ(g_MusicController.m_nState, 4u);
  EXPECT_EQ(g_MovieController.m_nState, 0u);  // stopped by step 15
  std::fputs(Trace().c_str(), stdout);  // the readable trace
}

// The movie is idle here, so step 15 and its 300 ms are absent and 22 runs at 0. Mode 16 at the
// end shows that the first request won; the second one is neither queued nor merged into it.
TEST_F(ScenarioTest, ASecondRequestWhileOneRunsIsDropped) {
  g_GeneralConfigData.SetCurrentMode(1);
  g_ScenarioController.RunScenario(SCENARIO_MUSIC, 0);
  g_ScenarioController.RunScenario(SCENARIO_MOVIE, 0);
  // RunScenario() is called directly instead of through Run(), so the record and its time origin
  // are reset by hand. Step 2 still appears afterwards: the request itself runs no step, the
  // message loop does.
  g_stepRuns.clear();
  g_runStart = platform::clock::NowMs();
  RunPending();
  EXPECT_EQ(Steps(), "2@0 22@0 24@0 110@1000");
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 16u);
  EXPECT_EQ(g_MovieController.m_nState, 0u);
}

TEST_F(ScenarioTest, ALastPauseEndsThroughTheFinishTimer) {
  g_GeneralConfigData.SetCurrentMode(1);
  g_GeneralConfigData.SetPrevMode(7);
  // With its window missing, step 106 would sleep 2000 ms on the UI thread and the run would take
  // 3000 ms instead of 1000.
  ASSERT_NE(WaitForWindow(u"ALERTPANE"), nullptr);
  uint64_t took = Run(SCENARIO_EWS_POPUP);
  EXPECT_EQ(Steps(), "106@0");
  EXPECT_EQ(took, 1000u);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), UINT(ID_EWS_POPUP_MODE));
  EXPECT_EQ(g_GeneralConfigData.GetPrevMode(), 7u);  // L -1 writes none
}

TEST_F(ScenarioTest, SuspendedInAPauseTheNextStepWaitsForResume) {
  g_GeneralConfigData.SetCurrentMode(1);
  g_MovieController.m_nState = 4;
  Start(SCENARIO_MUSIC);  // 2, 15/300, 22, 24/1000, 110
  Pass(100);
  EXPECT_EQ(Steps(), "2@0 15@0");
  EXPECT_TRUE(g_ScenarioController.Suspend());  // the camera comes on
  // The pause of step 15 runs out at 300 ms, inside this stretch up to 1000 ms. Its deadline
  // passes without releasing step 22.
  Pass(900);
  EXPECT_EQ(Steps(), "2@0 15@0");
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_SUSPENDED);
  EXPECT_TRUE(g_ScenarioController.Resume());  // and goes off: the next step at once
  // No time passes here, so 22@1000 shows that the pause is not started anew on resuming. The 1000
  // ms after step 24 count from this moment.
  Pump();
  EXPECT_EQ(Steps(), "2@0 15@0 22@1000 24@1000");
  RunPending();
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 16u);
}

// The suspension falls in the last pause, at 500 of 1000 ms, when no step is left to hold back.
// The end must still come on time and clear the suspend count, or the controller would wait for a
// resume with nothing to continue. Resume() then returns false and leaves the state idle.
TEST_F(ScenarioTest, SuspendedAfterTheLastStepTheScenarioStillEnds) {
  g_GeneralConfigData.SetCurrentMode(1);
  ASSERT_NE(WaitForWindow(u"ALERTPANE"), nullptr);
  Start(SCENARIO_EWS_POPUP);
  Pass(500);
  EXPECT_TRUE(g_ScenarioController.Suspend());
  Pass(500);
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_IDLE);
  EXPECT_EQ(g_ScenarioController.m_nSuspendCount, 0u);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), UINT(ID_EWS_POPUP_MODE));
  EXPECT_FALSE(g_ScenarioController.Resume());
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_IDLE);
}

// Blocks nest: after two Block() calls the first Unblock() returns false and the state stays
// blocked, and the second returns true and frees it. Abort() clears both counts at any depth, so
// the surplus Unblock() after it must not take a count below zero or change the idle state.
TEST_F(ScenarioTest, BlocksCountAndAbortEndsThem) {
  ScenarioController& c = g_ScenarioController;
  EXPECT_TRUE(c.Block());
  EXPECT_TRUE(c.Block());
  EXPECT_FALSE(c.Unblock());
  EXPECT_EQ(c.GetState(), SCSTATE_BLOCKED);
  g_GeneralConfigData.SetCurrentMode(1);
  Run(SCENARIO_MUSIC);  // refused while blocked
  EXPECT_TRUE(g_stepRuns.empty());
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 1u);
  EXPECT_TRUE(c.Unblock());
  EXPECT_EQ(c.GetState(), SCSTATE_IDLE);

  c.Block();
  c.Block();
  c.Abort();
  EXPECT_EQ(c.GetState(), SCSTATE_IDLE);
  EXPECT_EQ(c.m_nBlockCount, 0u);
  EXPECT_EQ(c.m_nSuspendCount, 0u);
  c.Unblock();
  EXPECT_EQ(c.GetState(), SCSTATE_IDLE);
  EXPECT_FALSE(c.Suspend());
  EXPECT_FALSE(c.Resume());
}

TEST_F(ScenarioTest, RestoringTheTdmbPictureWhileBlockedLeavesNothingForTheNextScenario) {
  g_GeneralConfigData.SetCurrentMode(4);
  g_ScenarioController.Block();
  g_ScenarioController.OnScenarioMessage(SCENARIO_DMB_RESTORE, 0);
  // A step queued by the refused request would stay behind and run ahead of 2 and 3 in the
  // settings scenario below.
  EXPECT_EQ(g_ScenarioController.m_nCount, 0u);
  g_ScenarioController.Unblock();
  g_GeneralConfigData.SetCurrentMode(1);
  Run(SCENARIO_SETTING);
  EXPECT_EQ(Steps(), "2@0 3@0");
}

// The popup's own end does not give the permission back, unlike the end of the main menu scenario
// that follows.
TEST_F(ScenarioTest, ThePopupKeepsTheRecorderOffTheScreenUntilALaterEnd) {
  g_GeneralConfigData.SetCurrentMode(1);
  Run(SCENARIO_POPUP, 0);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 256u);
  EXPECT_EQ(g_VOYRAController.m_bPermission[0], 0);
  Run(SCENARIO_MAINMENU);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 1u);
  EXPECT_EQ(g_VOYRAController.m_bPermission[0], 1);
}

TEST_F(ScenarioTest, TheMainMenuFromTheScreenSaverLeavesTheRecorderOnScreen) {
  MapProgram(u"\\ResidentFlash\\System\\voyra.exe");
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into its command line, so it gets a writable buffer and not a
  // literal.
  WCHAR cmd[1] = {0};
  ASSERT_TRUE(CreateProcessW(u"\\ResidentFlash\\System\\voyra.exe", cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             nullptr, &pi));
  CloseHandle(pi.hThread);
  ASSERT_NE(WaitForWindow(u"VOYRA"), nullptr);
  g_VOYRAController.m_peers.Add(pi.hProcess, pi.dwProcessId);  // the recorder this process started
  g_VOYRAController.m_bShown = 1;
  g_GeneralConfigData.SetCurrentMode(128);
  g_ScreenSaverController.m_nState = 4;
  Run(SCENARIO_MAINMENU);
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 1u);
  Run(SCENARIO_SETTING);
  // Each start withdraws the permission and each end gives it back; only the
  // second start sends the recorder away (10).
  const std::string expected = "1527 12 0\n1527 12 1\n1527 10 0\n1527 12 0\n1527 12 1\n";
  // The recorder is a program of its own and notes messages in its own time, so the test waits for
  // the full length first. The comparison after it also catches a wrong order or a surplus message
  // already noted.
  EXPECT_TRUE(PumpUntil([&] { return Note("voyra.messages").size() >= expected.size(); }));
  EXPECT_EQ(Note("voyra.messages"), expected);
}

TEST_F(ScenarioTest, TheChromakeyCoverStaysUntilNoScenarioRuns) {
  omnideck::SetFanOutTrace(&shelltest::RecordCall);
  g_ChromakeyView.ShowWindow(SW_SHOW);
  g_GeneralConfigData.SetCurrentMode(1);
  ASSERT_NE(WaitForWindow(u"ALERTPANE"), nullptr);
  Start(SCENARIO_EWS_POPUP);  // ends after 1000 ms
  SetTimer(Frame(), TID_HIDE_CHROMAKEYVIEW, 50, nullptr);
  // This stops 10 ms short of the end at 1000 ms. The ticks so far came at 50, 100 and so on up to
  // 950, which makes 19.
  Pass(990);
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_RUNNING);
  EXPECT_TRUE(IsWindowVisible(g_ChromakeyView.m_hwnd));
  auto ticks = [] {
    std::lock_guard<std::mutex> g(shelltest::g_callsLock);
    int n = 0;
    for (const auto& c : shelltest::g_calls)
      if (c.handler == "ScenarioController::OnTimer" && c.wParam == TID_HIDE_CHROMAKEYVIEW) ++n;
    return n;
  };
  EXPECT_EQ(ticks(), 19);  // every 50 ms
  // The tick at 1000 ms is the 20th and already finds the scenario ended. A timer left running
  // would tick again at 1050, 1100 and 1150 and bring the count to 23.
  Pass(200);
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_IDLE);
  EXPECT_FALSE(IsWindowVisible(g_ChromakeyView.m_hwnd));
  EXPECT_EQ(ticks(), 20);  // the first tick after the end hid it and stopped
}

TEST_F(ScenarioTest, EmptyStepIdsDoNothingAndKeepTheirPause) {
  ScenarioController& c = g_ScenarioController;
  g_stepRuns.clear();
  g_moduleCalls.clear();
  g_runStart = platform::clock::NowMs();
  ASSERT_TRUE(c.BeginScenario());
  // Nine steps of 100 ms each: the last starts at 800 and its pause still counts, so the scenario
  // ends at 900.
  for (UINT step : {25u, 30u, 42u, 74u, 83u, 102u, 110u, 111u, 150u}) c.AddStep(step, 100);
  RunPending();
  EXPECT_EQ(Steps(), "25@0 30@100 42@200 74@300 83@400 102@500 110@600 111@700 150@800");
  EXPECT_EQ(Elapsed(), 900u);
  EXPECT_TRUE(g_moduleCalls.empty());
}

TEST_F(ScenarioTest, TheQueueHoldsThirtyAndStopEmptiesIt) {
  ScenarioController& c = g_ScenarioController;
  // The state is set by hand and no message is pumped, so nothing drains the queue while it fills.
  // The 31st step is dropped and the count stays at 30.
  c.SetState(SCSTATE_RUNNING);
  for (UINT i = 0; i < 31; ++i) c.AddStep(111, 0);
  EXPECT_EQ(c.m_nCount, 30u);
  c.OnScenarioMessage(SCENARIO_STOP, 0);
  EXPECT_EQ(c.GetState(), SCSTATE_IDLE);
  EXPECT_TRUE(c.IsQueueEmpty());
  EXPECT_EQ(c.m_nCount, 0u);
  // Ids outside the table are ignored.
  for (UINT id : {22u, 25u, 28u, 30u, 1000u}) c.OnScenarioMessage(id, 0);
  EXPECT_EQ(c.GetState(), SCSTATE_IDLE);
}

// A stop must clear the suspend and block counts along with the queue. A block left over would
// make the single Unblock() below return false, and a leftover suspension could keep the next
// scenario from reaching mode 16.
TEST_F(ScenarioTest, AStopEndsASuspensionAndABlocksAsAnEndDoes) {
  ScenarioController& c = g_ScenarioController;
  for (bool suspended : {true, false}) {
    SCOPED_TRACE(suspended ? "stopped while suspended" : "stopped while blocked twice");
    g_GeneralConfigData.SetCurrentMode(1);
    g_MovieController.m_nState = 4;
    if (suspended) {
      Start(SCENARIO_MUSIC);  // 2, 15/300, ...
      Pass(100);
      ASSERT_TRUE(c.Suspend());
    } else {
      ASSERT_TRUE(c.Block());
      ASSERT_TRUE(c.Block());
    }
    c.OnScenarioMessage(SCENARIO_STOP, 0);
    EXPECT_EQ(c.GetState(), SCSTATE_IDLE);
    EXPECT_EQ(c.m_nSuspendCount, 0u);
    EXPECT_EQ(c.m_nBlockCount, 0u);
    // The camera on and off while idle, then once more inside the next scenario.
    EXPECT_TRUE(c.Block());
    EXPECT_TRUE(c.Unblock());
    g_GeneralConfigData.SetCurrentMode(1);
    // The movie is made active again so that step 15 brings its 300 ms pause, and the suspension
    // at 100 ms falls inside it.
    g_MovieController.m_nState = 4;
    Start(SCENARIO_MUSIC);
    Pass(100);
    EXPECT_TRUE(c.Suspend());
    EXPECT_TRUE(c.Resume());
    RunPending();
    EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 16u);
  }
}

TEST_F(ScenarioTest, AScenarioThatSetsNoModesWritesNone) {
  // The music screen, then the photo screen reached outside scenarios.
  g_GeneralConfigData.SetCurrentMode(1);
  Run(SCENARIO_MUSIC);
  g_GeneralConfigData.SetCurrentMode(32);
  // Music is set idle by hand so that a step or mode left over from the music scenario would show:
  // the state would leave 0, or the current mode would return to 16. The previous mode 1 checked
  // below was written by that earlier run.
  g_MusicController.m_nState = 0;
  Run(SCENARIO_PHOTO);  // mode 32 has no steps and sets neither mode
  EXPECT_EQ(Steps(), "110@0");
  EXPECT_EQ(g_GeneralConfigData.GetCurrentMode(), 32u);
  EXPECT_EQ(g_GeneralConfigData.GetPrevMode(), 1u);
  EXPECT_EQ(g_MusicController.m_nState, 0u);
  EXPECT_EQ(g_PhotoController.m_nState, 0u);
}

}  // namespace
