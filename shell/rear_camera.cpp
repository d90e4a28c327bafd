/*
 * Reacts to the rear camera going on or off by pausing and later restoring whatever the scenario
 * controller was running. A registered window message brings the event, the board's own camera
 * status confirms it, and CameraOn or CameraOff does the work. The m_bCameraOn flag keeps a
 * repeated "on" from pausing twice, and the external recorder window is told of both changes.
 */
#include "shell/rear_camera.h"

#include "board/halport.h"
#include "kernel/debug.h"
#include "mfc/app.h"
#include "playback/camera.h"
#include "playback/movie.h"
#include "screens/settings.h"
#include "shell/device_control.h"
#include "shell/drive_recorder.h"
#include "shell/general_config.h"
#include "shell/main_frame.h"
#include "shell/messages.h"
#include "shell/scenario.h"
#include "tdmb/dmb.h"
#include "user/messages.h"
#include "user/windows.h"

RearCamEventHandler g_RearCamEventHandler;

namespace {
platform::mfc::StartupRegistration s_row(kRowRearCamEvents, "rear-camera events",
                                         [] { g_RearCamEventHandler.RegisterMessage(); });
}

void RearCamEventHandler::RegisterMessage() { m_nCamInEvent = RegisterWindowMessageW(u"WM_CAMIN_EVENT"); }

void RearCamEventHandler::OnCamInEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  // The zero test matters until RegisterMessage has run: an unregistered id is 0, which would
  // otherwise match message 0.
  if (g_bIgnoreCamEvents == 1 || message != m_nCamInEvent || m_nCamInEvent == 0) return;
  platform::DebugPrintf("\n-----wmRCamEvent------:\nwParam = %d, lParam = %d\n", int(wParam), int(lParam));
  // Anyone may post the event: it counts only when the board agrees.
  if (wParam == 1 && lParam == 1) {
    if (GetRearCamStatus()) CameraOn();
  } else if (wParam == 0 && lParam == 2) {
    if (!GetRearCamStatus()) CameraOff();
  }
}

void RearCamEventHandler::CameraOn() {
  // A camera already on counts once (a repeated "on", or the start-up check
  // after the driver's own): a second block or suspension would outlast the one "off".
  if (m_bCameraOn) return;
  // With nothing running the controller is blocked from starting anything; otherwise the running
  // scenario is suspended. CameraOff picks the matching undo from the state this leaves behind.
  UINT state = g_ScenarioController.GetState();
  if (state == SCSTATE_IDLE || state == SCSTATE_BLOCKED)
    g_ScenarioController.Block();
  else
    g_ScenarioController.Suspend();
  m_bCameraOn = 1;
  if (HWND recorder = g_VOYRAController.FindRecorderWindow()) {
    platform::DebugPrintf("SEND WM_VOYRA_VIDEO_STATUS 0 0!!\r\n");
    // SendNotifyMessageW does not wait for a window of another thread, so a busy recorder can't
    // delay the camera picture.
    SendNotifyMessageW(recorder, WM_VOYRA_VIDEO_STATUS, 0, 0);
  }
  g_SettingController.ApplyBrightness();
}

// Undoes the pause first, then repairs the players, so the scenarios started below run on a
// released controller.
void RearCamEventHandler::CameraOff() {
  UINT state = g_ScenarioController.GetState();
  if (state == SCSTATE_BLOCKED)
    g_ScenarioController.Unblock();
  else if (state == SCSTATE_SUSPENDED)
    g_ScenarioController.Resume();
  // AV input is playing while the current mode is not 64: the current scenario is aborted and the
  // AV input screen is run again.
  if (g_AviPlayCtl.GetPlayState() == 1 && g_GeneralConfigData.GetCurrentMode() != 64) {
    g_ScenarioController.Abort();
    g_ScenarioController.RunScenario(SCENARIO_AVIN, 0);
  }
  if (g_DMBController.IsVideoShown()) g_ScenarioController.RunScenario(SCENARIO_DMB_RESTORE, 0);
  if (g_MoviePlayCtl.GetPlayState() == 1) g_MovieWnd.m_animation.SetMode(2, 1);
  if (HWND trackmark = FindWindowW(nullptr, u"TRACKMARK")) SendMessageW(trackmark, WM_CLOSE, 0, 0);
  m_bCameraOn = 0;
  // The recorder hears of the camera's end only if its picture was being shown.
  if (g_VOYRAController.m_bShown) {
    if (HWND recorder = g_VOYRAController.FindRecorderWindow()) {
      platform::DebugPrintf("SEND WM_VOYRA_VIDEO_STATUS 1 0!!\r\n");
      SendNotifyMessageW(recorder, WM_VOYRA_VIDEO_STATUS, 1, 0);
    }
  }
  g_CDControlManager.SetBrightness(10, 0);
}
