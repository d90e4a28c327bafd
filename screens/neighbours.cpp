/*
 * Passes requests of the main menu and the settings on to the global controllers, views and player
 * calls that carry them out, and keeps no state of its own.
 */
#include "neighbours.h"

#include "shell/drive_recorder.h"
#include "shell/general_config.h"
#include "shell/navigation.h"
#include "shell/peer_calls.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "tdmb/dmb.h"
#include "user/windows.h"

namespace neighbours {

bool IsDmbBusy() { return g_DMBController.m_bScanRunning || g_DMBController.m_bFirstFrameWait; }

void UpdateMediaVolume() { g_NavoController.UpdateMediaVolume(); }

void SetNaviVolume() {}

void StartVoyraSetup() { g_VOYRAController.StartVoyraSetup(); }

// Only the recorder the shell started or found is ended, never a window of that name.
void CloseVoyra() { g_VOYRAController.CloseVoyra(); }

// The record gets both values before the saves, so what is written has volume 8 and mute off. The
// player itself is not told here; ApplyDmbVolume does that.
void ResetDmbVolume() {
  g_GeneralConfigData.SetDmbVolume(8);
  g_GeneralConfigData.SetDmbMute(0);
  g_DMBView.SetVolumeText(0, 8);
  g_ShellManager.SaveGeneralConfig();
  g_ShellManager.SaveDmbConfig();
}

void ApplyDmbVolume(int level) { omnideck::peer::DmbApplyVolume(level); }
void SetMusicPlayerVolume(int level) { omnideck::peer::MusicSetVolume(level); }
void SetMoviePlayerVolume(int level) { omnideck::peer::MovieSetVolume(level); }

}  // namespace neighbours
