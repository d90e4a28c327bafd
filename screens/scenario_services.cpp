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


