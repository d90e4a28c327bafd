// Scenarios run by the real controller on the test's frame in virtual time:
// each run yields its steps with their virtual times and the time each step
// spent sleeping, and the module calls the steps made, in order.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frame_fixture.h"
#include "photo/photo.h"
#include "photo/screen_saver.h"
#include "screens/main_menu.h"
#include "screens/popups.h"
#include "shell/module_trace.h"
#include "tdmb/dmb.h"

namespace shelltest {

struct StepRun {
  UINT step;
  uint64_t at;     // ms after the request
  uint64_t slept;  // ms the step itself slept
  uint64_t end = 0;  // ms after the request when the step returned
};

inline std::vector<StepRun> g_stepRuns;
inline std::vector<std::string> g_moduleCalls;
inline uint64_t g_runStart = 0;
inline uint64_t g_stepStart = 0;
inline uint64_t g_stepSleptStart = 0;  // the UI thread's own Sleep total at the step's start
inline int g_lastDelay = 0;  // the pause after the step that ran last
inline void (*g_onModuleCall)(const std::string&) = nullptr;

inline void RecordStep(UINT step, int done) {
  uint64_t now = platform::clock::NowMs();
  if (!done) {
    g_stepStart = now;
    g_stepSleptStart = platform::clock::SleptMs();
    const ScenarioController& c = g_ScenarioController;
    g_lastDelay = c.m_nReadIndex > 0 && c.m_nReadIndex <= ScenarioController::kQueueSize
                      ? c.m_Queue[c.m_nReadIndex - 1].nDelay
                      : 0;
    return;
  }
  g_stepRuns.push_back({step, g_stepStart - g_runStart, platform::clock::SleptMs() - g_stepSleptStart, now - g_runStart});
}
inline void RecordModuleCall(const char* call, long a, long b) {
  std::string text = std::string(call) + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
  g_moduleCalls.push_back(text);
  if (g_onModuleCall) g_onModuleCall(text);
}

// 1 when a module call starting with prefix was made.
inline bool Called(const std::string& prefix) {
  for (const auto& c : g_moduleCalls)
    if (c.rfind(prefix, 0) == 0) return true;
  return false;
}

// Resets the module objects the builders read, as after start-up.
inline void ResetModules() {
  g_MovieController.m_nState = 0;
  g_MusicController.m_nState = 0;
  g_DMBController.m_nState = 0;
  g_DMBController.m_nLayout = 0;
  g_DMBController.m_nScreenStatus = 0;
  g_PhotoController.m_nState = 0;
  g_AvinController.m_nState = 0;
  g_AvinController.m_nSubState = 0;
  g_ScreenSaverController.m_nState = 0;
  g_NavoController.m_nState = 0;
  g_MoviePlayCtl.m_nPlayState = 0;
  g_MovieData.m_nScreenMode = 0;
  g_MusicData.m_nLayout = 0;
  g_DMBScreenState.m_bStopToTpegOnly = 0;
  g_GeneralConfigData.SetWarningOn(0);
}

class ScenarioRunTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    g_stepRuns.clear();
    g_moduleCalls.clear();
    g_onModuleCall = nullptr;
    ResetModules();
    StartFrame();
    StartClock();
    // The start-up's own scenario (the main menu from mode 0).
    RunPending();
    omnideck::SetStepTrace(&RecordStep);
    omnideck::SetModuleTrace(&RecordModuleCall);
  }
  void TearDown() override {
    omnideck::SetStepTrace(nullptr);
    omnideck::SetModuleTrace(nullptr);
    g_onModuleCall = nullptr;
    StopClock();
    FrameTest::TearDown();
  }

  // Every wait of this (the UI) thread moves virtual time on to the next
  // deadline: the steps' sleeps and the test's own 10 ms ticks. This thread is
  // counted, so time moves only while it waits and its timers fall due only
  // there, never while it handles a message.
  void StartClock() {
    platform::clock::CountCallingThread();
    m_stop = false;
    m_clock = std::thread([this] {
      while (!m_stop) {
        uint64_t next = platform::clock::NextDeadline();
        if (next != UINT64_MAX) {
          uint64_t now = platform::clock::NowMs();
          platform::clock::Advance(next > now ? next - now : 0);
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  // Virtual time stands still from here until StartClock.
  void StopClock() {
    m_stop = true;
    platform::clock::UncountCallingThread();  // an advance that waits on this thread goes on
    if (m_clock.joinable()) m_clock.join();
  }

  // Pumps, letting 10 ms pass between pumps, while a scenario runs (resuming
  // one that waits for the navigation program); the time that took. A request
  // refused while scenarios are blocked ends it at once.
  uint64_t RunPending(bool resumeSuspended = true) {
    uint64_t start = platform::clock::NowMs();
    Pump();
    auto running = [] {
      const UINT state = g_ScenarioController.GetState();
      return state == SCSTATE_RUNNING || state == SCSTATE_SUSPENDED;
    };
    for (int i = 0; i < 20000 && running(); ++i) {
      if (resumeSuspended && g_ScenarioController.GetState() == SCSTATE_SUSPENDED) g_ScenarioController.Resume();
      // Straight to the end of the last step's pause, then in 10 ms ticks.
      int pause = g_lastDelay > 10 ? g_lastDelay : 10;
      g_lastDelay = 0;
      Sleep(DWORD(pause));
      Pump();
    }
    Pump();
    return platform::clock::NowMs() - start;
  }
  // Lets ms pass (in 10 ms ticks) while the frame handles its messages.
  void Pass(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 10) {
      Sleep(10);
      Pump();
    }
  }
  // Asks for a scenario and runs it to its end; the time until the end.
  // With HU_TRACES_DIR set, each run's trace is appended to
  // "<dir>/scenario-traces.txt".
  uint64_t Run(UINT id, int lParam = 0) {
    g_stepRuns.clear();
    g_moduleCalls.clear();
    g_runStart = platform::clock::NowMs();
    const UINT mode = g_GeneralConfigData.GetCurrentMode();
    g_ScenarioController.RunScenario(id, lParam);
    uint64_t took = RunPending();
    if (const char* dir = std::getenv("HU_TRACES_DIR")) {
      std::ofstream out(std::string(dir) + "/scenario-traces.txt", std::ios::app);
      out << "scenario " << id << " (" << lParam << ") from mode " << mode << ": ends at " << took << " ms, mode "
          << g_GeneralConfigData.GetCurrentMode() << ", previous " << g_GeneralConfigData.GetPrevMode() << "\n"
          << Trace() << "\n";
    }
    return took;
  }
  void Start(UINT id, int lParam = 0) {
    g_stepRuns.clear();
    g_moduleCalls.clear();
    g_runStart = platform::clock::NowMs();
    g_ScenarioController.RunScenario(id, lParam);
    Pump();
  }
  uint64_t Elapsed() const { return platform::clock::NowMs() - g_runStart; }

  // "step@ms" for each step run, in order.
  static std::string Steps() {
    std::string out;
    for (const auto& s : g_stepRuns) out += (out.empty() ? "" : " ") + std::to_string(s.step) + "@" + std::to_string(s.at);
    return out;
  }
  // The readable trace of the run: virtual time and step name per line.
  static std::string Trace() {
    std::string out;
    for (const auto& s : g_stepRuns) {
      const char* name = omnideck::ScenarioStepName(s.step);
      char line[96];
      std::snprintf(line, sizeof line, "%6llu ms  %3u %s\n", static_cast<unsigned long long>(s.at), s.step,
                    name ? name : "-");
      out += line;
    }
    return out;
  }

  std::thread m_clock;
  std::atomic<bool> m_stop{false};
};

}  // namespace shelltest
