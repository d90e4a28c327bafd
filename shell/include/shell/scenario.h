// The scenario controller: every screen change is a short queue of steps,
// built at once by the scenario's builder (a table of rows by current mode
// and sub-state) and run one step per WM_SCENARIO 20 on the UI thread, with
// frame timers for the pauses between steps.
#pragma once

#include "kernel/types.h"

enum ScenarioId : UINT {
  SCENARIO_MAINMENU = 0,
  SCENARIO_MOVIE = 1,
  SCENARIO_MOVIE_PIP = 2,
  SCENARIO_MOVIE_LAYOUT = 3,
  SCENARIO_MUSIC = 4,
  SCENARIO_MUSIC_PIP = 5,
  SCENARIO_DMB = 6,
  SCENARIO_DMB_PIP = 7,
  SCENARIO_DMB_LAYOUT = 8,
  SCENARIO_PHOTO = 9,
  SCENARIO_AVIN = 10,
  SCENARIO_AVIN_ADJUST = 11,
  SCENARIO_NAVO = 12,
  SCENARIO_SETTING = 13,
  SCENARIO_SCREENSAVER = 14,
  SCENARIO_POPUP = 15,
  SCENARIO_NAVO_LAYOUT = 16,
  SCENARIO_DMB_RESTORE = 17,
  SCENARIO_NAVO_RETURN = 18,
  SCENARIO_EWS_POPUP = 19,
  SCENARIO_RUN_NEXT_STEP = 20,
  SCENARIO_MAINMENU_DIRECT = 21,
  SCENARIO_STOP = 29,
};

enum ScenarioState : UINT {
  SCSTATE_IDLE = 0,
  SCSTATE_RUNNING = 1,
  SCSTATE_SUSPENDED = 2,
  SCSTATE_BLOCKED = 3,
};

// Step ids that builders and callers name; the others are numbers in the tables.
enum ScenarioStepId : UINT {
  SCSTEP_MAINAPP_SHOW = 0,
  SCSTEP_IDLE_TIMER_START = 1,
  SCSTEP_IDLE_TIMER_STOP = 2,
  SCSTEP_DMB_ENABLE_SCREEN = 36,
  SCSTEP_DMB_STOP_FILTER = 38,
  SCSTEP_DMB_SET_RENDER_SHOW = 39,
  SCSTEP_PHOTO_SHOW_MAINVIEW = 45,
  SCSTEP_PHOTO_LOAD_LIST = 50,
  SCSTEP_PHOTO_STOPTORUNANOTHER = 53,
  SCSTEP_AVIN_RUN_FILTER = 55,
  SCSTEP_NAVO_START = 69,
  SCSTEP_NAVO_SET_FULL = 73,
  SCSTEP_SET_OUR_APP_TOP = 108,
  SCSTEP_SET_OUR_APP_LAST = 109,
  SCSTEP_END = 110,
  SCSTEP_NONE = 111,
};

// Mode and screen ids: a mode, the child id of its screen and a scenario target.
enum : int {
  ID_MAINMENU_VIEW = 1,
  ID_SETTING_VIEW = 2,
  ID_DMB_VIEW = 4,
  ID_MOVIE_VIEW = 8,
  ID_MUSIC_VIEW = 16,
  ID_PHOTO_VIEW = 32,
  ID_AVIN_VIEW = 64,
  ID_SCREENSAVER_VIEW = 128,
  ID_POPUP_VIEW = 256,
  ID_NAVO_VIEW = 512,
  ID_REARGUIDE_VIEW = 1024,
  ID_NAVIBAR_VIEW = 4096,
  ID_EWS_POPUP_MODE = 32769,
  ID_AVOUT_POPUP = 32770,
  ID_NOTICE_POPUP = 32771,
  ID_FBT_POPUP = 32772,
};

// Frame timers of the scenario machinery.
#define TID_SCENARIO_FINISH 5175
#define TID_SCENARIO_NEXT_STEP 5176
#define TID_HIDE_CHROMAKEYVIEW 5179

struct SCENARIO_STEP {
  UINT nStep;  // step id
  int nDelay;  // ms after this step before the next one or the end; <= 0 none
};

class ScenarioController {
 public:
  static constexpr UINT kQueueSize = 30;

  // Posts WM_SCENARIO (id, parameter) to the main frame; the post's result.
  BOOL RunScenario(UINT id, int parameter);
  // Every WM_SCENARIO the frame receives: builders for 0-19 and 21,
  // RunNextStep for 20, SCENARIO_STOP for 29 (idle, the queue and the
  // suspend and block counts emptied).
  void OnScenarioMessage(UINT wParam, int lParam);
  // The frame's timer fan-out: 5175, 5176 and 5179.
  void OnTimer(UINT_PTR id);
  UINT GetState() const { return m_nState; }
  // Stores the state; running tells the drive recorder to leave and takes its
  // permission away, idle gives it back unless the target is the popup.
  void SetState(UINT state);

  // Queue. A 31st entry is dropped with a debug line.
  void AddStep(UINT step, int delay);
  void PopStep(UINT* step, int* delay);
  BOOL IsQueueEmpty() const { return int(m_nReadIndex) >= int(m_nCount); }
  void ClearQueue() { m_nCount = 0, m_nReadIndex = 0; }
  // 1 when a step not yet run has that id.
  BOOL HasQueuedStep(UINT step) const;
  void SetTargetMode(int mode) { m_nTargetMode = mode; }

  // Each returns 1 when it changed the state.
  BOOL Suspend();
  BOOL Resume();
  BOOL Block();
  BOOL Unblock();
  // Ends the scenario: queue emptied, idle, counts 0; unless aborted, the
  // modes are written and the target's state word set to 4.
  void Finish(bool aborted);
  void Abort() { Finish(true); }
  // Runs the next queued step; only through SCENARIO_RUN_NEXT_STEP.
  void RunNextStep();
  // Runs one step by id (0-109; others do nothing).
  void RunStep(UINT step);

  // The prologue of the starting builders: 0 when the request is dropped.
  BOOL BeginScenario();

  // Steps run inside the controller.
  void StartScreenSaver();
  void StopScreenSaver();
  void ShowEwsAlert();
  void ShowNaviBar();
  void EnterTpegOnlyMode();

  // Step operations, also called outside scenarios.
  void MainAppShow();
  void SettingShowTab1();
  void SettingShowTab2();
  void SettingShowTab3();
  void SettingShowTab4();
  void SettingShowTab5();
  void MovieShowMainView();
  void MovieShowPipView();
  void MovieShowFullView();
  void MovieLoadCheckPlay();
  void MovieStopAndSaveTime();
  void MovieDisableMainScreen();
  void MovieEnableScreen();
  void MovieSetRenderHide();
  void MovieSetRenderMain();
  void MovieSetRenderPip();
  void MovieSetRenderFull();
  void MusicShowMainView();
  void MusicShowPipView();
  void MusicLoadCheckPlay();
  void MusicStopAndSaveTime();
  void DmbShowMainView();
  void DmbShowPipView();
  void DmbScanAndPlay();
  void DmbStopToRunAnother();
  void DmbDisableScreen();
  void DmbEnableScreen();
  // Hides the T-DMB video (only while T-DMB is active).
  void DmbSetRenderHide();
  void DmbSetRenderShow();
  void DmbSetRenderMain();
  void DmbSetRenderPip();
  void DmbShowFullView();
  void DmbSetRenderFull();
  void PhotoShowMainView();
  void PhotoLoadList();
  void PhotoStopToRunAnother();
  void AvinShowMainView();
  void AvinRunFilter();
  void AvinStopToRunAnother();
  void AvinSetRenderMain();
  void AvinSetRenderHide();
  void AvinDisableScreen();
  void AvinEnableScreen();
  void AvinSetDecoderMode();
  void AvinShowAdjustView();
  void AvinRunAdjustFilter();
  void AvinAdjustSetRenderMain();
  void AvinAdjustSetRenderHide();
  void AvinAdjustDisableScreen();
  void AvinAdjustEnableScreen();
  void AvinAdjustStopToRunAnother();
  void NavoStart();
  void NavoShow();
  void NavoShowOnly();
  void NavoSetHalf();
  void NavoSetFull();
  void NavoUpdate();
  void NavoCommand1156();
  void NavoCommandIndex0();
  void NavoCommandIndex1();
  void NavoCommandIndex2();
  void NavoCommandIndex3();
  void PopupShowMovieWarning();
  void PopupShowMoviePipWarning();
  void PopupShowDmbWarning();
  void PopupShowDmbPipWarning();
  void PopupShowUpgrade();
  void PopupShowNavoNotice();
  void PopupShowNavoRemoved();
  void PopupShowSdCardLocked();
  void PopupShowMovieErrorNext(UINT mode);
  void PopupShowMovieErrorPrev(UINT mode);
  void PopupShowMovieErrorNextPip(UINT mode);
  void PopupShowMovieErrorPrevPip(UINT mode);
  void PopupShowVoyraNoSdCard();
  void PopupShowVoyraNotFound();
  void PopupShowVoyraSetupNotFound();
  void SetOurAppTop();
  void SetOurAppLast();

  UINT m_nState = SCSTATE_IDLE;
  SCENARIO_STEP m_Queue[kQueueSize] = {};
  UINT m_nCount = 0;
  UINT m_nReadIndex = 0;
  int m_nLeavingMode = 0;
  int m_nTargetMode = 0;
  UINT m_nSuspendCount = 0;
  UINT m_nBlockCount = 0;
};

extern ScenarioController g_ScenarioController;
// 1 at load: the start of a scenario tells the drive recorder to leave.
extern BYTE g_bRecorderLeaveOnStart;
// The mode under the popup and the previous mode when SCENARIO_POPUP was built.
extern UINT g_nPopupOriginMode;
extern UINT g_nPopupOriginPrevMode;
// Set by the movie's show steps; the movie module reads and clears it.
extern BYTE g_bMovieViewEntered;

// The builders (scenario_builders.cpp): the builder of that scenario id.
void BuildScenario(ScenarioController& controller, UINT id, int lParam);

namespace omnideck {
// "SCSTEP_..." for a step that has a name, else null.
const char* ScenarioStepName(UINT step);
// Called before (done 0) and after (done 1) each step the runner runs.
using StepTrace = void (*)(UINT step, int done);
void SetStepTrace(StepTrace trace);
// Every row of every builder table read without acting: false when one is not well formed.
bool CheckScenarioTables();
}  // namespace omnideck
