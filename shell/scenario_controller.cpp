// The scenario controller: dispatch, queue, runner, end of a scenario and the
// steps whose code is the controller's own.
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "mfc/app.h"
#include "photo/screen_saver.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "screens/avin.h"
#include "screens/main_menu.h"
#include "screens/popups.h"
#include "screens/settings.h"
#include "photo/photo.h"
#include "shell/chromakey.h"
#include "shell/drive_recorder.h"
#include "shell/general_config.h"
#include "shell/main_frame.h"
#include "shell/messages.h"
#include "shell/module_trace.h"
#include "shell/navigation.h"
#include "shell/navigation_bar.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "tdmb/dmb.h"
#include "tdmb/playctl.h"
#include "tdmb/tdmb_base.h"
#include "user/messages.h"
#include "user/timers.h"
#include "user/windows.h"

// Runs a scenario as a queue of small steps, one per window message, so the frame can handle other
// messages between them. RunScenario posts WM_SCENARIO to the frame, and OnScenarioMessage builds
// a scenario, runs its next step or stops it. BeginScenario clears the queue and posts the first
// step, so AddStep has to come after it. RunNextStep pops a step, hands it to RunStep and posts or
// times the next, until Finish writes the modes and marks the target module as active. Suspend and
// Block hold things back by counters, and m_nState decides which calls have an effect.
ScenarioController g_ScenarioController;
// One-shot switch for SetState: a value other than 1 skips Leave at the next change to running,
// and that change sets it back to 1.
BYTE g_bRecorderLeaveOnStart = 1;

namespace {
StandardMessageSet s_messages;
void ConstructScenario() { s_messages.Register(); }
platform::mfc::StartupRegistration s_row(kRowScenarioController, "scenario controller", &ConstructScenario);

omnideck::StepTrace s_stepTrace = nullptr;
omnideck::ModuleTrace s_moduleTrace = nullptr;

HWND Frame() {
  return g_ShellManager.m_hwndFrame ? g_ShellManager.m_hwndFrame : FindWindowW(nullptr, u"TrkProcMgr");
}

// Indexed by step id, so the position of an entry is its number. A null marks an id that RunStep
// ignores; removing one would shift the later names onto other steps.
const char* const kStepNames[110] = {
    "SCSTEP_MAINAPP_SHOW", "SCSTEP_IDLE_TIMER_START", "SCSTEP_IDLE_TIMER_STOP", "SCSTEP_SETTING_SHOW_STAB1",
    "SCSTEP_SETTING_SHOW_STAB2", "SCSTEP_SETTING_SHOW_STAB3", "SCSTEP_SETTING_SHOW_STAB4",
    "SCSTEP_SETTING_SHOW_STAB5", "SCSTEP_MOVIE_SHOW_MAINVIEW", "SCSTEP_MOVIE_SHOW_PIPVIEW",
    "SCSTEP_MOVIE_SHOW_FULLVIEW", "SCSTEP_MOVIE_SHOW_WARNING", "SCSTEP_MOVIE_LOADCHECKPLAY",
    "SCSTEP_MOVIE_DISABLE_CLICK", "SCSTEP_MOVIE_ENABLE_CLICK", "SCSTEP_MOVIE_STOP_AND_SAVETIME",
    "SCSTEP_MOVIE_DISABLE_MAINSCREEN", "SCSTEP_MOVIE_ENABLE_SCREEN", "SCSTEP_MOVIE_SET_RENDER_HIDE",
    "SCSTEP_MOVIE_SET_RENDER_MAIN", "SCSTEP_MOVIE_SET_RENDER_PIP", "SCSTEP_MOVIE_SET_RENDER_FULL",
    "SCSTEP_MUSIC_SHOW_MAINVIEW", "SCSTEP_MUSIC_SHOW_PIPVIEW", "SCSTEP_MUSIC_LOADCHECKPLAY", nullptr, nullptr,
    "SCSTEP_MUSIC_STOP_AND_SAVETIME", "SCSTEP_DMB_SHOW_MAINVIEW", "SCSTEP_DMB_SHOW_PIPVIEW", nullptr,
    "SCSTEP_DMB_SCANANDPLAY", "SCSTEP_DMB_DISABLE_CLICK", "SCSTEP_DMB_ENABLE_CLICK",
    "SCSTEP_DMB_STOP_TORUNANOTHER", "SCSTEP_DMB_DISABLE_SCREEN", "SCSTEP_DMB_ENABLE_SCREEN",
    "SCSTEP_DMB_SET_RENDER_HIDE", "SCSTEP_DMB_STOP_FILTER", "SCSTEP_DMB_SET_RENDER_SHOW",
    "SCSTEP_DMB_SET_RENDER_MAIN", "SCSTEP_DMB_SET_RENDER_PIP", nullptr, "SCSTEP_DMB_SHOW_FULLVIEW",
    "SCSTEP_DMB_SET_RENDER_FULL", "SCSTEP_PHOTO_SHOW_MAINVIEW", "SCSTEP_PHOTO_SHOW_THUMBVIEW",
    "SCSTEP_PHOTO_SHOW_FULLVIEW", "SCSTEP_PHOTO_SHOW_OPTIONVIEW", "SCSTEP_PHOTO_SHOW_DELETEVIEW",
    "SCSTEP_PHOTO_LOAD_LIST", nullptr, nullptr, "SCSTEP_PHOTO_STOPTORUNANOTHER", "SCSTEP_AVIN_SHOW_MAINVIEW",
    "SCSTEP_AVIN_RUN_FILTER", "SCSTEP_AVIN_STOP_TORUNANOTHER", "SCSTEP_AVIN_SET_RENDER_MAIN",
    "SCSTEP_AVIN_SET_RENDER_HIDE", "SCSTEP_AVIN_DISABLE_SCREEN", "SCSTEP_AVIN_ENABLE_SCREEN",
    "SCSTEP_AVIN_SET_DECODER_MODE", "SCSTEP_AVIN_SHOW_ADJUSTVIEW", "SCSTEP_AVIN_RUN_ADJUST_FILTER",
    "SCSTEP_AVIN_ADJUST_SET_RENDER_MAIN", "SCSTEP_AVIN_ADJUST_SET_RENDER_HIDE", "SCSTEP_AVIN_ADJUST_DISABLE_SCREEN",
    "SCSTEP_AVIN_ADJUST_ENABLE_SCREEN", "SCSTEP_AVIN_ADJUST_STOP_TORUNANOTHER", "SCSTEP_NAVO_START",
    "SCSTEP_NAVO_SHOW_AND_DISABLE_CLICK", "SCSTEP_NAVO_SHOW", "SCSTEP_NAVO_SET_HALF", "SCSTEP_NAVO_SET_FULL",
    nullptr, "SCSTEP_NAVO_UPDATE", "SCSTEP_NAVO_CMD_1156", "SCSTEP_NAVO_CMD_1131", "SCSTEP_NAVO_CMD_1132",
    "SCSTEP_NAVO_CMD_1159", "SCSTEP_NAVO_CMD_1164", nullptr, nullptr, nullptr, nullptr,
    "SCSTEP_POPUP_SHOW_MOVIEWARNING", "SCSTEP_POPUP_SHOW_MOVIEPIPWARNING", "SCSTEP_POPUP_SHOW_DMBWARNING",
    "SCSTEP_POPUP_SHOW_DMBPIPWARNING", "SCSTEP_POPUP_SHOW_UPGRADE", "SCSTEP_POPUP_SHOW_RESETSETTING",
    "SCSTEP_POPUP_SHOW_NAVONOTICE", "SCSTEP_POPUP_SHOW_NAVOREMOVED", "SCSTEP_POPUP_SHOW_SDCARDLOCKED",
    "SCSTEP_POPUP_SHOW_MOVIEERROR_NEXT", "SCSTEP_POPUP_SHOW_MOVIEERROR_PREV", "SCSTEP_POPUP_SHOW_MOVIEERROR_NEXT_PIP",
    "SCSTEP_POPUP_SHOW_MOVIEERROR_PREV_PIP", "SCSTEP_POPUP_SHOW_VOYRA_NOSDCARD", "SCSTEP_POPUP_SHOW_VOYRA_NOTFOUND",
    "SCSTEP_POPUP_SHOW_VOYRASETUP_NOTFOUND", "SCSTEP_POPUP_SHOW_THEMECHANGE", nullptr, nullptr,
    "SCSTEP_SCREENSAVER_START", "SCSTEP_SCREENSAVER_STOP", "SCSTEP_EWS_POPUP_SHOW", "SCSTEP_NAVIBAR_SHOW",
    "SCSTEP_SET_OUR_APP_TOP", "SCSTEP_SET_OUR_APP_LAST",
};
}  // namespace

namespace omnideck {
const char* ScenarioStepName(UINT step) { return step < 110 ? kStepNames[step] : nullptr; }
void SetStepTrace(StepTrace trace) { s_stepTrace = trace; }
void SetModuleTrace(ModuleTrace trace) { s_moduleTrace = trace; }
void TraceModuleCall(const char* call, long a, long b) {
  if (s_moduleTrace) s_moduleTrace(call, a, b);
}
}  // namespace omnideck

// Posting instead of sending lets the caller return first, so a step can ask for another scenario
// from inside RunStep.
BOOL ScenarioController::RunScenario(UINT id, int parameter) {
  return PostMessageW(Frame(), WM_SCENARIO, id, parameter);
}

// Stopping writes no modes. A step or finish timer that is still set at that moment gets killed at
// its next tick, which finds the state idle and does nothing more.
void ScenarioController::OnScenarioMessage(UINT wParam, int lParam) {
  if (wParam == SCENARIO_RUN_NEXT_STEP) {
    RunNextStep();
  } else if (wParam == SCENARIO_STOP) {
    // Ends as an end of a scenario does: entries still queued must not run in a
    // later scenario, nor a suspension or block it ended outlast it.
    ClearQueue();
    m_nSuspendCount = 0;
    m_nBlockCount = 0;
    SetState(SCSTATE_IDLE);
  } else if (wParam <= 19 || wParam == SCENARIO_MAINMENU_DIRECT) {
    BuildScenario(*this, wParam, lParam);
  }
}

BOOL ScenarioController::BeginScenario() {
  // A running, suspended or blocked controller refuses a new scenario with FALSE, and this
  // function does not keep the request for later.
  if (m_nState != SCSTATE_IDLE) return FALSE;
  SetState(SCSTATE_RUNNING);
  // Posted before the queue is filled: on the frame's own thread the message waits until the
  // builder has returned, so RunNextStep finds the steps added after this call.
  RunScenario(SCENARIO_RUN_NEXT_STEP, 0);
  // Every scenario starts on an empty queue and names its own modes: one whose
  // builder sets none writes none at its end.
  ClearQueue();
  m_nLeavingMode = -1;
  m_nTargetMode = -1;
  return TRUE;
}

void ScenarioController::OnTimer(UINT_PTR id) {
  switch (id) {
    case TID_SCENARIO_FINISH:
      Finish(false);
      break;
    case TID_SCENARIO_NEXT_STEP:
      RunScenario(SCENARIO_RUN_NEXT_STEP, 0);
      break;
    case TID_HIDE_CHROMAKEYVIEW:
      // The view stays up while steps are running and is checked again after 50 ms. The idle,
      // blocked and suspended states alike end the timer and hide it.
      if (m_nState == SCSTATE_RUNNING) {
        SetTimer(Frame(), TID_HIDE_CHROMAKEYVIEW, 50, nullptr);
      } else {
        KillTimer(Frame(), TID_HIDE_CHROMAKEYVIEW);
        g_ChromakeyView.ShowWindow(SW_HIDE);
      }
      break;
    default:
      break;
  }
}

void ScenarioController::SetState(UINT state) {
  m_nState = state;
  platform::DebugPrintf("\n\nScenarioController::SetState = %d\n", int(state));
  // Resume comes through here too, so Leave and SetPermission(0, 1) are repeated when a suspended
  // scenario goes on.
  if (state == SCSTATE_RUNNING) {
    if (g_bRecorderLeaveOnStart == 1) g_VOYRAController.Leave();
    g_bRecorderLeaveOnStart = 1;
    g_VOYRAController.SetPermission(0, 1);
  } else if (state == SCSTATE_IDLE && m_nTargetMode != ID_POPUP_VIEW) {
    // Not reached when the target is the popup view, so a scenario ending on a popup keeps the
    // permission it ran with. Finish leaves m_nTargetMode in place for this test.
    g_VOYRAController.SetPermission(1, 1);
  }
}

void ScenarioController::AddStep(UINT step, int delay) {
  if (m_nCount >= kQueueSize) {
    platform::DebugPrintf("ScenarioController::AddStep: queue full, step %u dropped\n", step);
    return;
  }
  m_Queue[m_nCount].nStep = step;
  m_Queue[m_nCount].nDelay = delay;
  ++m_nCount;
}

void ScenarioController::PopStep(UINT* step, int* delay) {
  // The index is held to the last slot, so a read past the end stays inside the array; RunNextStep
  // tests for an empty queue first.
  const SCENARIO_STEP& e = m_Queue[m_nReadIndex < kQueueSize ? m_nReadIndex : kQueueSize - 1];
  *step = e.nStep;
  *delay = e.nDelay;
  ++m_nReadIndex;
}

BOOL ScenarioController::HasQueuedStep(UINT step) const {
  // Starts at the read index, so a step that is already running or done is not found.
  for (UINT i = m_nReadIndex; i < m_nCount; ++i)
    if (m_Queue[i].nStep == step) return TRUE;
  return FALSE;
}

BOOL ScenarioController::Suspend() {
  if (m_nState != SCSTATE_RUNNING && m_nState != SCSTATE_SUSPENDED) return FALSE;
  // Suspensions nest: after two calls the first Resume takes the count from 2 to 1 and returns
  // FALSE, and the second reaches 0 and continues the run.
  ++m_nSuspendCount;
  SetState(SCSTATE_SUSPENDED);
  return TRUE;
}

BOOL ScenarioController::Resume() {
  if (m_nState != SCSTATE_RUNNING && m_nState != SCSTATE_SUSPENDED) return FALSE;
  if (m_nSuspendCount > 0) --m_nSuspendCount;
  if (m_nSuspendCount > 0) return FALSE;
  SetState(SCSTATE_RUNNING);
  // A step message that arrived during the suspension was ignored, so the run needs a new one
  // here.
  RunScenario(SCENARIO_RUN_NEXT_STEP, 0);
  return TRUE;
}

// The counterpart of Suspend for an idle controller: it keeps BeginScenario from starting a
// scenario. Blocks nest in the same way.
BOOL ScenarioController::Block() {
  if (m_nState != SCSTATE_IDLE && m_nState != SCSTATE_BLOCKED) return FALSE;
  ++m_nBlockCount;
  SetState(SCSTATE_BLOCKED);
  return TRUE;
}

BOOL ScenarioController::Unblock() {
  if (m_nState != SCSTATE_IDLE && m_nState != SCSTATE_BLOCKED) return FALSE;
  if (m_nBlockCount > 0) --m_nBlockCount;
  if (m_nBlockCount > 0) return FALSE;
  SetState(SCSTATE_IDLE);
  return TRUE;
}

void ScenarioController::Finish(bool aborted) {
  // Win32 timers repeat, so the timer is killed before the idle test, which turns a second call
  // into a no-op.
  KillTimer(Frame(), TID_SCENARIO_FINISH);
  if (m_nState == SCSTATE_IDLE) return;
  ClearQueue();
  SetState(SCSTATE_IDLE);
  m_nBlockCount = 0;
  m_nSuspendCount = 0;
  // An aborted scenario stops here: the stored modes and the modules' states keep what its steps
  // left.
  if (aborted) return;
  // -1 stands for a mode that was not set. The target module gets state 4, which ShowEwsAlert
  // tests; the stop steps of movie, music and AV-in put 0 back.
  if (m_nLeavingMode >= 0) g_GeneralConfigData.SetPrevMode(UINT(m_nLeavingMode));
  if (m_nTargetMode >= 0) g_GeneralConfigData.SetCurrentMode(UINT(m_nTargetMode));
  switch (m_nTargetMode) {
    case ID_MAINMENU_VIEW: g_MainMenuController.m_nState = 4; break;
    case ID_SETTING_VIEW: g_SettingController.m_nState = 4; break;
    case ID_DMB_VIEW: g_DMBController.m_nState = 4; break;
    case ID_MOVIE_VIEW: g_MovieController.m_nState = 4; break;
    case ID_MUSIC_VIEW: g_MusicController.m_nState = 4; break;
    case ID_PHOTO_VIEW: g_PhotoController.m_nState = 4; break;
    case ID_AVIN_VIEW: g_AvinController.m_nState = 4; break;
    case ID_POPUP_VIEW: g_PopupController.m_nState = 4; break;
    case ID_NAVO_VIEW: g_NavoController.m_nState = 4; break;
    default: break;
  }
}

void ScenarioController::RunNextStep() {
  // Killed first so that the timer does not repeat, even when the state forbids a step. A
  // suspended run returns before PopStep and so keeps its queue.
  KillTimer(Frame(), TID_SCENARIO_NEXT_STEP);
  if (m_nState != SCSTATE_RUNNING) return;
  if (IsQueueEmpty()) {
    ClearQueue();
    Finish(false);
    return;
  }
  UINT step = 0;
  int delay = 0;
  PopStep(&step, &delay);
  if (s_stepTrace) s_stepTrace(step, 0);
  RunStep(step);
  if (s_stepTrace) s_stepTrace(step, 1);
  // A step may have ended or suspended the scenario itself (69).
  if (m_nState == SCSTATE_IDLE) return;
  if (!IsQueueEmpty()) {
    // The delay is the wait after the step just run. With A at 200 and B at 500, A runs, B follows
    // after 200 ms, and the state stays running for another 500 ms before Finish.
    if (delay > 0) SetTimer(Frame(), TID_SCENARIO_NEXT_STEP, UINT(delay), nullptr);
    else RunScenario(SCENARIO_RUN_NEXT_STEP, 0);
  } else {
    ClearQueue();
    if (delay > 0) SetTimer(Frame(), TID_SCENARIO_FINISH, UINT(delay), nullptr);
    else Finish(false);
  }
}

void ScenarioController::StartScreenSaver() {
  g_ShellManager.ShowViewOnTop(ID_SCREENSAVER_VIEW);
  g_ScreenSaverController.Start();
}

void ScenarioController::StopScreenSaver() { g_ScreenSaverController.Stop(); }

void ScenarioController::EnterTpegOnlyMode() { g_DMBController.EnterTpegOnlyMode(); }

void ScenarioController::ShowEwsAlert() {
  CString text;
  g_DTDMBPlayCtl.GetEWSText(text);
  HWND pane = FindWindowW(nullptr, u"ALERTPANE");
  if (!pane) {
    platform::DebugPrintf("ShowEwsAlert: no AlertPane window, starting it\n");
    g_ShellManager.StartAlertPane();
    // Blocks the calling thread for two seconds to give the pane time to create its window; if it
    // is still missing, the alert is dropped.
    Sleep(2000);
    g_ShellManager.FindAlertPaneWindow();
    pane = FindWindowW(nullptr, u"ALERTPANE");
    if (!pane) return;
  }
  UINT current = g_GeneralConfigData.GetCurrentMode();
  // 1 covers screens that match no test; 0 goes with a half-screen layout and 2 with navigation.
  // State and mode must both fit: a movie stopped midway through a scenario can still be the
  // current mode but has state 0.
  DWORD mode = 1;
  if (g_DMBController.m_nState == 4 && current == ID_DMB_VIEW)
    mode = g_DMBController.m_nLayout == DMB_HALF_VIEW ? 0 : 1;
  else if (g_MovieController.m_nState == 4 && current == ID_MOVIE_VIEW)
    mode = g_MovieData.m_nScreenMode == 4 ? 0 : 1;
  else if (g_MusicController.m_nState == 4 && current == ID_MUSIC_VIEW)
    mode = g_MusicData.m_nLayout == 1 ? 0 : 1;
  else if (g_NavoController.m_nState == 4 && current == ID_NAVO_VIEW)
    mode = 2;
  // The length is in bytes without the terminator: ten UTF-16 characters give 20.
  g_ShellManager.SendEwsAlert(pane, DWORD(text.GetLength()) * 2, text.GetString(), mode);
}

void ScenarioController::ShowNaviBar() {
  HWND frame = g_ShellManager.m_hwndFrame;
  if (frame) {
    ShowWindow(frame, SW_SHOW);
    SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(frame);
    SetForegroundWindow(frame);
  }
  // The main window shrinks to a strip of 245 by 55 at the top left, which leaves the rest of the
  // screen to other windows.
  if (CWnd* main = AfxGetMainWnd()) MoveWindow(main->m_hWnd, 0, 0, 245, 55, TRUE);
  g_ShellManager.ShowViewOnTop(ID_NAVIBAR_VIEW);
  g_NaviBarController.Show();
}
