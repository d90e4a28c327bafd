// What the scenario steps call of the screens, until the screens' own work
// fills their windows: each call is traced and keeps the state the shell
// reads back.
#include "board/halport.h"
#include "screens/avin.h"
#include "screens/avout.h"
#include "screens/main_menu.h"
#include "screens/popups.h"
#include "screens/settings.h"
#include "shell/module_trace.h"

using omnideck::TraceModuleCall;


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

// Operations the settings call of the screens that come with their own work:
// weak, so that the screens' own definitions take their place when they land.
__attribute__((weak)) void AVOutController::ResetToDefaults() { TraceModuleCall("AVOutController::ResetToDefaults"); }
__attribute__((weak)) void AvinController::ResetGuideLine() { TraceModuleCall("AvinController::ResetGuideLine"); }
__attribute__((weak)) void FBTView::ShowRecord() { TraceModuleCall("FBTView::ShowRecord"); }
