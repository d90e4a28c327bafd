// What the remote keys, the recorder's keys and the navigation supervision ask
// of the screens and players. Every call is traced (module_trace.h) under the
// operation's own name, so a run can be read back in order, then made on the
// module itself.
#pragma once

#include "kernel/types.h"

namespace omnideck::peer {

void MusicCommand(UINT button);  // MusicController::OnCommand
void MusicSeekForward();
void MusicSeekBackward();
void MusicSetVolume(int level);  // MusicPlayCtl::SetVolume
void MovieCommand(UINT button);  // MovieController::OnCommand
void MoviePlayNext();
void MoviePlayPrevious();
void MoviePlayNextLater();
void MoviePlayPreviousLater();
void MovieSetVolume(int level);  // MoviePlayCtl::SetVolume
void DmbCommand(UINT button);    // DMBController::OnCommand
void DmbChannelUp();
void DmbChannelDown();
void DmbApplyVolume(int level);  // DMBController::ApplyVolume
void PopupOkKey();               // PopupController::OnOkKey
void SettingCommand(UINT button);  // SettingController::OnCommand
void AvinCommand(UINT button);   // AvinController::OnCommand

}  // namespace omnideck::peer
