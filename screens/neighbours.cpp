#include "neighbours.h"

#include "kernel/files.h"
#include "shell/companions.h"
#include "shell/general_config.h"
#include "shell/module_trace.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "tdmb/dmb.h"
#include "user/windows.h"
#include "kernel/process.h"

namespace neighbours {

using omnideck::TraceModuleCall;

bool IsDmbBusy() { return g_DMBController.m_bScanRunning || g_DMBController.m_bFirstFrameWait; }

BOOL IsNaviInstalled() { return g_NavoController.IsNaviInstalled(); }

void UpdateMediaVolume() { TraceModuleCall("NavoController::UpdateMediaVolume"); }

void SetNaviVolume() {}

void StartVoyraSetup() {
  const WCHAR* setup = u"\\SDMMC DISK\\Voyra\\voyrasetup.exe";
  if (!FileExists(CString(setup))) {
    g_ScenarioController.RunScenario(SCENARIO_POPUP, 21);
    return;
  }
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(setup, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

void CloseVoyra() {
  g_VOYRAController.m_bShown = 0;
  EndProcessOfWindow(FindWindowW(nullptr, u"VOYRA"));
}

void ResetDmbVolume() {
  g_GeneralConfigData.SetDmbVolume(8);
  g_GeneralConfigData.SetDmbMute(0);
  g_DMBView.SetVolumeText(0, 8);
  g_ShellManager.SaveGeneralConfig();
  g_ShellManager.SaveDmbConfig();
}

void ApplyDmbVolume(int level) { TraceModuleCall("DMBController::ApplyVolume", level); }
void SetMusicPlayerVolume(int level) { TraceModuleCall("MusicPlayCtl::SetVolume", level); }
void SetMoviePlayerVolume(int level) { TraceModuleCall("MoviePlayCtl::SetVolume", level); }

}  // namespace neighbours
