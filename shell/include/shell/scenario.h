// The scenario controller: screen changes as queued steps. So far what the
// main frame and the rear-camera module use of it: requests are posted as
// WM_SCENARIO, and the state moves by Block, Unblock, Suspend, Resume, Abort.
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

// Frame timers of the scenario machinery.
#define TID_SCENARIO_FINISH 5175
#define TID_SCENARIO_NEXT_STEP 5176
#define TID_HIDE_CHROMAKEYVIEW 5179

class ScenarioController {
 public:
  // Posts WM_SCENARIO (id, parameter) to the main frame; the post's result.
  BOOL RunScenario(UINT id, int parameter);
  // Every WM_SCENARIO the frame receives; SCENARIO_STOP returns to idle.
  void OnScenarioMessage(UINT wParam, int lParam);
  void OnTimer(UINT_PTR id);
  UINT GetState() const { return m_nState; }
  void SetState(UINT state);
  // Each returns 1 when it changed the state.
  BOOL Suspend();
  BOOL Resume();
  BOOL Block();
  BOOL Unblock();
  // Ends the scenario without writing modes: queue emptied, idle, counts 0.
  void Finish(bool aborted);
  void Abort() { Finish(true); }
  // Hides the T-DMB video while the navigation program comes over the frame.
  void DmbSetRenderHide();

  UINT m_nState = SCSTATE_IDLE;
  UINT m_nCount = 0;
  UINT m_nReadIndex = 0;
  int m_nLeavingMode = 0;
  int m_nTargetMode = 0;
  UINT m_nSuspendCount = 0;
  UINT m_nBlockCount = 0;
};

extern ScenarioController g_ScenarioController;
