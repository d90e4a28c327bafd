#include "kernel/debug.h"
#include "mfc/app.h"
#include "shell/messages.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "tdmb/dmb.h"
#include "user/messages.h"
#include "user/windows.h"

ScenarioController g_ScenarioController;

namespace {
StandardMessageSet s_messages;
void ConstructScenario() { s_messages.Register(); }
platform::mfc::StartupRegistration s_row(kRowScenarioController, "scenario controller", &ConstructScenario);
}  // namespace

BOOL ScenarioController::RunScenario(UINT id, int parameter) {
  HWND frame = g_ShellManager.m_hwndFrame ? g_ShellManager.m_hwndFrame : FindWindowW(nullptr, u"TrkProcMgr");
  return PostMessageW(frame, WM_SCENARIO, id, parameter);
}

void ScenarioController::OnScenarioMessage(UINT wParam, int) {
  if (wParam == SCENARIO_STOP) SetState(SCSTATE_IDLE);
}

void ScenarioController::OnTimer(UINT_PTR id) {
  if (id == TID_SCENARIO_FINISH) Finish(false);
}

void ScenarioController::SetState(UINT state) {
  m_nState = state;
  platform::DebugPrintf("\n\nScenarioController::SetState = %d\n", int(state));
}

BOOL ScenarioController::Suspend() {
  if (m_nState != SCSTATE_RUNNING && m_nState != SCSTATE_SUSPENDED) return FALSE;
  ++m_nSuspendCount;
  SetState(SCSTATE_SUSPENDED);
  return TRUE;
}

BOOL ScenarioController::Resume() {
  if (m_nState != SCSTATE_RUNNING && m_nState != SCSTATE_SUSPENDED) return FALSE;
  if (m_nSuspendCount > 0) --m_nSuspendCount;
  if (m_nSuspendCount > 0) return FALSE;
  SetState(SCSTATE_RUNNING);
  RunScenario(SCENARIO_RUN_NEXT_STEP, 0);
  return TRUE;
}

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

void ScenarioController::Finish(bool) {
  m_nCount = 0;
  m_nReadIndex = 0;
  SetState(SCSTATE_IDLE);
  m_nBlockCount = 0;
  m_nSuspendCount = 0;
}

void ScenarioController::DmbSetRenderHide() { g_DMBController.m_nScreenStatus = 0; }
