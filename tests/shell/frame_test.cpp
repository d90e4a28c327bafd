// The main frame at run time: the fan-outs, the speed mean, storage changes,
// the navigation program over the frame, WM_COPYDATA and WM_DESTROY.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "playback/movie.h"
#include "shell/messages.h"

namespace {

using shelltest::FanOutCall;
using shelltest::FrameTest;

const std::vector<std::string> kMessageOrder = {
    "CDTDMBPlayCtl::OnMessage",       "MovieController::OnMessage",     "PhotoController::OnMessage",
    "CCommandRelay::OnMessage",       "SettingController::OnMessage",   "RearCamEventHandler::OnCamInEvent",
    "MusicController::OnMessage",     "MainMenuController::OnMessage",  "PopupController::OnMessage",
    "TextPopupController::OnMessage", "AVOutController::OnMessage",     "NoticeView::OnMessage",
    "FBTView::OnMessage",             "RemoteKeyController::OnMessage", "DMBController::OnMessage",
    "NavoController::OnMessage",      "AvinController::OnMessage",      "ScreenSaverController::OnMessage",
    "NaviBarController::OnMessage",   "VOYRAController::OnMessage"};
const std::vector<std::string> kTimerOrder = {
    "MainMenuController::OnTimer", "PhotoController::OnTimer",  "MovieController::OnTimer",
    "MusicController::OnTimer",    "AvinController::OnTimer",   "SettingController::OnTimer",
    "RemoteKeyController::OnTimer", "PopupController::OnTimer", "DMBController::OnTimer",
    "ScenarioController::OnTimer", "VOYRAController::OnTimer",  "NavoController::OnTimer",
    "TextPopupController::OnTimer"};

// The handlers that saw the message; for WM_TIMER only the timer handlers
// (the message itself goes through the message fan-out first).
std::vector<std::string> HandlersOf(UINT message, WPARAM wParam) {
  std::lock_guard<std::mutex> g(shelltest::g_callsLock);
  std::vector<std::string> out;
  for (const FanOutCall& c : shelltest::g_calls)
    if (c.message == message && c.wParam == wParam &&
        (message != WM_TIMER || c.handler.find("::OnTimer") != std::string::npos))
      out.push_back(c.handler);
  return out;
}

class FrameFanOutTest : public FrameTest {};

TEST_F(FrameFanOutTest, EveryMessageAndTimerReachesTheModulesInOrder) {
  StartFrame();
  Pump();
  omnideck::SetFanOutTrace(&shelltest::RecordCall);
  UINT remoteKey = RegisterWindowMessageW(u"WM_REMOKEYEVENT");
  std::vector<std::string> withoutRemote = kMessageOrder;
  withoutRemote.erase(withoutRemote.begin() + 13);
  const struct {
    UINT message;
    std::vector<std::string> handlers;
  } cases[] = {
      {WM_APP + 5, withoutRemote},
      {remoteKey, kMessageOrder},  // only here do the remote keys see a message
      {omnideck::SatlinkMessage(), {}},
      {omnideck::TestingGpsSpeedMessage(), {}},
  };
  for (const auto& c : cases) {
    ClearCalls();
    SendMessageW(Frame(), c.message, 77, 1);
    EXPECT_EQ(HandlersOf(c.message, 77), c.handlers) << c.message;
  }

  // Timers: the frame's own first (killed, so they fire once), then the thirteen.
  ClearCalls();
  SetTimer(Frame(), TID_GPS_SPEED_TIMEOUT, 500, nullptr);
  SetTimer(Frame(), 5555, 500, nullptr);  // a module's timer: not the frame's to kill
  AdvanceAndPump(500);
  AdvanceAndPump(500);
  AdvanceAndPump(1000);  // the clock ticks on: not killed
  AdvanceAndPump(1000);
  EXPECT_EQ(HandlersOf(WM_TIMER, TID_GPS_SPEED_TIMEOUT), kTimerOrder);
  EXPECT_EQ(HandlersOf(WM_TIMER, 5555).size(), 4 * kTimerOrder.size());
  EXPECT_GE(HandlersOf(WM_TIMER, TID_CLOCK).size(), 2 * kTimerOrder.size());
  KillTimer(Frame(), 5555);

  // A scenario request reaches the scenario controller after the modules.
  g_ScenarioController.SetState(SCSTATE_RUNNING);
  SendMessageW(Frame(), WM_SCENARIO, SCENARIO_STOP, 0);
  EXPECT_EQ(g_ScenarioController.GetState(), SCSTATE_IDLE);
}

TEST_F(FrameFanOutTest, CopyDataHasNoEffect) {
  StartFrame();
  Pump();
  GeneralConfigData before = g_GeneralConfigData;
  std::string payload = "anything at all";
  COPYDATASTRUCT copy{7, DWORD(payload.size()), payload.data()};
  EXPECT_EQ(SendMessageW(Frame(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), 0);
  EXPECT_EQ(std::memcmp(&before, &g_GeneralConfigData, sizeof before), 0);
  EXPECT_TRUE(IsWindow(Frame()));
}

TEST_F(FrameFanOutTest, DestroyStopsTheMovieAndEndsTheUiThreadWithCode1) {
  StartFrame();
  Pump();
  g_MoviePlayCtl.m_nPlayState = 1;
  ClearCalls();
  omnideck::SetFanOutTrace(&shelltest::RecordCall);
  SendMessageW(Frame(), WM_DESTROY, 0, 0);
  EXPECT_EQ(g_MoviePlayCtl.m_nPlayState, 0);
  EXPECT_EQ(shelltest::g_uiThreadEnds.load(), 1);
  EXPECT_EQ(shelltest::g_uiThreadEndCode.load(), 1u);
  EXPECT_TRUE(HandlersOf(WM_DESTROY, 0).empty());  // nothing else runs
}

// The speed reports of a process that broadcasts "Satlink", in virtual time.
TEST_F(FrameFanOutTest, SpeedMeanOfTheLastFiveReports) {
  WriteHostFile("ResidentFlash/System/log.dat", "");
  WriteHostFile("SDMMC DISK/.keep", "");
  StartFrame();
  HWND satlink = WaitForWindow(u"Satlink");
  ASSERT_NE(satlink, nullptr);
  Pump();
  // Each report is handled once the history's newest places show it.
  const double* h = g_ShellManager.m_dSpeedHistory;
  auto report = [&](WPARAM kmh, LPARAM fix, double older) {
    PostMessageW(satlink, WM_APP, kmh, fix);
    ASSERT_TRUE(PumpUntil([&] { return h[0] == double(kmh) && h[1] == older; })) << kmh;
  };
  report(50, 1, 0.0);
  EXPECT_EQ(g_ShellManager.m_bEnableLog, 1);
  EXPECT_TRUE(HostExists("DataStorage/EnableLog"));
  report(60, 1, 50.0);
  EXPECT_DOUBLE_EQ(g_ShellManager.m_dSpeedMean, 22.0);
  EXPECT_EQ(g_bGpsValid, 1);

  AdvanceAndPump(3000);  // three seconds of silence
  for (int i = 0; i < 5; ++i) EXPECT_EQ(h[i], 0.0);
  EXPECT_DOUBLE_EQ(g_ShellManager.m_dSpeedMean, 22.0);  // kept until the next report
  report(50, 0, 0.0);
  EXPECT_DOUBLE_EQ(g_ShellManager.m_dSpeedMean, 10.0);  // a report without a fix counts
  EXPECT_EQ(g_bGpsValid, 0);
  report(40, 0, 50.0);
  report(40, 1, 40.0);

  std::string log = ReadHostFile("SDMMC DISK/log_1.txt");
  std::vector<std::string> events;
  for (const char* word : {"GPS_On", "GPS_Off"})
    for (size_t at = log.find(word); at != std::string::npos; at = log.find(word, at + 1))
      events.push_back(std::to_string(at) + word);
  std::sort(events.begin(), events.end(), [](const std::string& a, const std::string& b) {
    return std::stoul(a) < std::stoul(b);
  });
  std::vector<std::string> words;
  for (auto& e : events) words.push_back(e.substr(e.find_first_not_of("0123456789")));
  // Start-up's "GPS_Off", then only the changes.
  EXPECT_EQ(words, (std::vector<std::string>{"GPS_Off", "GPS_On", "GPS_Off", "GPS_On"})) << log;
}

}  // namespace
