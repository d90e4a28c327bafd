// Rear-camera events and the command relay against the simulated board and
// stand-ins for the drive recorder and Trackmark.
#include <string>
#include <vector>

#include "board/halport.h"
#include "frame_fixture.h"
#include "playback/movie.h"

namespace {

using shelltest::FrameTest;

class CameraEventsTest : public FrameTest {
 protected:
  void StartProgram(const WCHAR* path) {
    MapProgram(path);
    PROCESS_INFORMATION pi{};
    WCHAR cmd[1] = {0};
    ASSERT_TRUE(CreateProcessW(path, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // devicectl's camera: the board's state, then the event to every window.
  void Camera(bool on) {
    size_t before = Fanned(g_RearCamEventHandler.GetMessageNumber()).size();
    ASSERT_EQ(Devicectl(on ? "camera on" : "camera off"), 0);
    ASSERT_TRUE(PumpUntil([&] { return Fanned(g_RearCamEventHandler.GetMessageNumber()).size() > before; }));
  }
  std::string BoardLog() {
    std::string log;
    for (const auto& call : platform::board::ReadCallLog()) log += call.name + "(" + call.args + ")\n";
    return log;
  }
};

TEST_F(CameraEventsTest, CameraOnAndOffAroundTheStartUpGuard) {
  // The recorder runs before the shell, which takes it for its recorder at start-up.
  StartProgram(u"\\ResidentFlash\\System\\voyra.exe");
  StartProgram(u"\\ResidentFlash\\System\\Trackmark.exe");
  HWND voyra = WaitForWindow(u"VOYRA");
  ASSERT_NE(voyra, nullptr);
  ASSERT_NE(WaitForWindow(u"TRACKMARK"), nullptr);
  g_GeneralConfigData.m_bVoyra = 1;
  ASSERT_TRUE(g_ShellManager.SaveGeneralConfig());
  StartFrame();
  Pump();
  omnideck::SetFanOutTrace(&shelltest::RecordCall);
  // Another program's "VOYRA" window, above the recorder's: it is told nothing.
  StartProgram(u"\\ResidentFlash\\System\\OtherVoyra.exe");
  ASSERT_TRUE(PumpUntil([&] { return FindWindowW(nullptr, u"VOYRA") != voyra; }));

  // At 1 s the event is ignored, though the camera is on.
  AdvanceAndPump(1000);
  Camera(true);
  EXPECT_EQ(g_RearCamEventHandler.m_bCameraOn, 0);
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_IDLE);

  // At 3 s the guard ends and the board still says on: the camera-on path runs.
  AdvanceAndPump(2000);
  EXPECT_EQ(g_RearCamEventHandler.m_bCameraOn, 1);
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_BLOCKED);
  EXPECT_TRUE(PumpUntil([&] { return ("\n" + Note("voyra.messages")).find("\n1536 0 0\n") != std::string::npos; }))
      << Note("voyra.messages");
  EXPECT_EQ(Note("othervoyra.messages"), "");

  // Off unblocks, closes Trackmark and sets brightness 10.
  platform::board::ClearCallLog();
  Camera(false);
  EXPECT_EQ(g_RearCamEventHandler.m_bCameraOn, 0);
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_IDLE);
  EXPECT_EQ(Note("trackmark.closed"), "");
  EXPECT_TRUE(PumpUntil([&] { return FindWindowW(nullptr, u"TRACKMARK") == nullptr; }));
  EXPECT_NE(BoardLog().find("SetBrightness(10)"), std::string::npos) << BoardLog();

  // A running scenario is suspended, then resumed with its next step posted
  // (a last step whose pause keeps the scenario running afterwards).
  g_ScenarioController.AddStep(SCSTEP_NONE, 1000);
  g_ScenarioController.SetState(SCSTATE_RUNNING);
  Camera(true);
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_SUSPENDED);
  Camera(false);
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_RUNNING);
  EXPECT_TRUE(PumpUntil([&] { return !Fanned(WM_SCENARIO).empty(); }));
  EXPECT_EQ(Fanned(WM_SCENARIO).back().wParam, WPARAM(SCENARIO_RUN_NEXT_STEP));
}

// The camera's "on" seen more than once (a repeat, or the start-up guard's check
// and the driver's own event) counts once: the one "off" lets scenarios run again.
TEST_F(CameraEventsTest, EachCameraOnCountsOnceAndItsOffEndsIt) {
  StartFrame();
  Pump();
  AdvanceAndPump(3000);
  omnideck::SetFanOutTrace(&shelltest::RecordCall);
  const UINT event = g_RearCamEventHandler.GetMessageNumber();
  auto act = [&](const std::string& what) {
    if (what == "start-up") {
      g_bIgnoreCamEvents = 1;
      SetTimer(Frame(), TID_CAMEVENT_GUARD, 3000, nullptr);
    } else if (what == "guard ends") {
      AdvanceAndPump(3000);
    } else if (what == "guard check") {  // the guard's end handled after the event
      SendMessageW(Frame(), WM_TIMER, TID_CAMEVENT_GUARD, 0);
    } else if (what == "scenario runs") {
      g_ScenarioController.AddStep(SCSTEP_NONE, 100000);
      g_ScenarioController.SetState(SCSTATE_RUNNING);
    } else if (what == "board on" || what == "board off") {
      ASSERT_EQ(Devicectl(std::string("board set rear-camera ") + (what == "board on" ? "1" : "0")), 0);
    } else {  // "on", "off": the driver's event
      size_t before = Fanned(event).size();
      ASSERT_EQ(DevicectlPumping(std::string("send TrkProcMgr WM_CAMIN_EVENT ") + (what == "on" ? "1 1" : "0 2")), 0);
      ASSERT_TRUE(PumpUntil([&] { return Fanned(event).size() > before; })) << what;
    }
  };
  const struct {
    std::vector<std::string> steps;
    UINT held;    // the state while the camera is on
    UINT after;   // and after its one "off"
  } cases[] = {
      {{"start-up", "board on", "on", "guard ends", "on"}, SCSTATE_BLOCKED, SCSTATE_IDLE},
      {{"board on", "on", "on"}, SCSTATE_BLOCKED, SCSTATE_IDLE},
      {{"board on", "on", "guard check"}, SCSTATE_BLOCKED, SCSTATE_IDLE},
      {{"scenario runs", "board on", "on", "on"}, SCSTATE_SUSPENDED, SCSTATE_RUNNING},
      {{"scenario runs", "start-up", "board on", "guard ends", "on"}, SCSTATE_SUSPENDED, SCSTATE_RUNNING},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const auto& s : c.steps) name += s + "; ";
    SCOPED_TRACE(name);
    for (const auto& s : c.steps) act(s);
    EXPECT_EQ(g_RearCamEventHandler.m_bCameraOn, 1);
    EXPECT_EQ(g_ScenarioController.GetState(), c.held);
    EXPECT_EQ(g_ScenarioController.m_nBlockCount + g_ScenarioController.m_nSuspendCount, 1u);
    act("board off");
    act("off");
    EXPECT_EQ(g_RearCamEventHandler.m_bCameraOn, 0);
    EXPECT_EQ(g_ScenarioController.GetState(), c.after);
    EXPECT_EQ(g_ScenarioController.m_nBlockCount + g_ScenarioController.m_nSuspendCount, 0u);
    g_ScenarioController.Abort();
    Pump();
  }
}

TEST_F(CameraEventsTest, EventsAgainstTheBoardAndForeignSubtitlesDoNothing) {
  StartFrame();
  Pump();
  AdvanceAndPump(3000);
  omnideck::SetFanOutTrace(&shelltest::RecordCall);
  UINT event = g_RearCamEventHandler.GetMessageNumber();
  const struct {
    const char* args;
    bool boardOn;
  } cases[] = {
      {"1 1", false},  // "on" while the board says off
      {"0 2", true},   // "off" while the board says on
      {"0 1", true},   // not an event
      {"7 7", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(Devicectl(std::string("board set rear-camera ") + (c.boardOn ? "1" : "0")), 0);
    g_ScenarioController.SetState(SCSTATE_IDLE);
    g_RearCamEventHandler.m_bCameraOn = 0;
    size_t before = Fanned(event).size();
    ASSERT_EQ(DevicectlPumping(std::string("send TrkProcMgr WM_CAMIN_EVENT ") + c.args), 0);
    ASSERT_TRUE(PumpUntil([&] { return Fanned(event).size() > before; }));
    EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_IDLE);
    EXPECT_EQ(g_RearCamEventHandler.m_bCameraOn, 0);
  }

  // 9736 carries an address: only this process's own is read.
  g_MovieWnd.m_animation.SetMode(2, 0);
  ASSERT_EQ(DevicectlPumping("send TrkProcMgr 9736 4096 0"), 0);
  ASSERT_TRUE(PumpUntil([&] { return !Fanned(9736).empty(); }));
  EXPECT_TRUE(g_MovieView.GetSubtitle().IsEmpty());
  std::u16string text(600, u'자');
  SendMessageW(Frame(), 9736, reinterpret_cast<WPARAM>(text.c_str()), 0);
  EXPECT_EQ(g_MovieView.GetSubtitle().GetLength(), 512);  // a bounded read
  for (UINT other : {9732u, 9733u, 9734u, 9735u}) SendMessageW(Frame(), other, 1, 1);
}

}  // namespace
