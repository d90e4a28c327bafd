// What the scenario steps call of the photo viewer and the screen saver,
// until their own work: each call is traced and keeps the state the shell
// reads back.
#include "photo/photo.h"
#include "photo/screen_saver.h"
#include "shell/main_frame.h"
#include "shell/module_trace.h"
#include "shell/shell_manager.h"
#include "user/timers.h"

using omnideck::TraceModuleCall;

void PhotoController::RestoreMainView() {
  TraceModuleCall("PhotoController::RestoreMainView");
  m_nCurrentScreen = 8;
}
void PhotoController::ShowMainView() {
  TraceModuleCall("PhotoController::ShowMainView");
  m_nCurrentScreen = 8;
}
void PhotoController::StartLoadThread() { TraceModuleCall("PhotoController::StartLoadThread"); }
void PhotoController::StopToRunAnother() {
  TraceModuleCall("PhotoController::StopToRunAnother");
  m_nState = 5;
}
void PhotoView::Redraw() { TraceModuleCall("PhotoView::Redraw"); }
void PhotoView::RefreshAndRedraw() { TraceModuleCall("PhotoView::RefreshAndRedraw"); }

void ScreenSaverController::Start() {
  TraceModuleCall("ScreenSaverController::Start");
  KillTimer(g_ShellManager.m_hwndFrame, TID_IDLE_SCREENSAVER);
  m_nState = 4;
}
void ScreenSaverController::Stop() {
  TraceModuleCall("ScreenSaverController::Stop");
  m_nState = 0;
}
