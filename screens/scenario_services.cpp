// What the scenario steps call of the screens, until the screens' own work
// fills their windows: each call is traced and keeps the state the shell
// reads back.
#include "board/halport.h"
#include "screens/avin.h"
#include "screens/main_menu.h"
#include "screens/popups.h"
#include "screens/settings.h"
#include "shell/module_trace.h"

using omnideck::TraceModuleCall;

void MainMenuView::UpdateStatus() { TraceModuleCall("MainMenuView::UpdateStatus"); }

void SettingController::LockInput(UINT ms) { TraceModuleCall("SettingController::LockInput", long(ms)); }
void SettingController::RefreshAll() { TraceModuleCall("SettingController::RefreshAll"); }
void SettingView::ShowTab1() { TraceModuleCall("SettingView::ShowTab1"); }
void SettingView::ShowTab2Auto() { TraceModuleCall("SettingView::ShowTab2Auto"); }
void SettingView::ShowTab2Manual() { TraceModuleCall("SettingView::ShowTab2Manual"); }
void SettingView::ShowTab3() { TraceModuleCall("SettingView::ShowTab3"); }
void SettingView::ShowTab4() { TraceModuleCall("SettingView::ShowTab4"); }
void SettingView::ShowTab5() { TraceModuleCall("SettingView::ShowTab5"); }

void AvinController::ShowCameraView() { TraceModuleCall("AvinController::ShowCameraView"); }
void AvinController::RestoreGuideLine() { TraceModuleCall("AvinController::RestoreGuideLine"); }
void AvinController::ShowAdjustView() { TraceModuleCall("AvinController::ShowAdjustView"); }
void AvinController::SetAdjustMode(UINT mode) {
  TraceModuleCall("AvinController::SetAdjustMode", long(mode));
  m_nSubState = mode;
  if (mode == 1) SetChangeParkingLineMode(TRUE);
}

void PopupController::Show(UINT kind) {
  TraceModuleCall("PopupController::Show", long(kind));
  m_nKind = kind;
}
void PopupController::LockInput(UINT ms) { TraceModuleCall("PopupController::LockInput", long(ms)); }
