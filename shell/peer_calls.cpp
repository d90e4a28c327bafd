// The calls into the screens and players that their own modules have not
// offered yet: traced only, until those operations exist and are called here.
#include "shell/peer_calls.h"

#include "shell/module_trace.h"

namespace omnideck::peer {

void MusicCommand(UINT button) { TraceModuleCall("MusicController::OnCommand", long(button)); }
void MusicSeekForward() { TraceModuleCall("MusicController::SeekForward"); }
void MusicSeekBackward() { TraceModuleCall("MusicController::SeekBackward"); }
void MusicSetVolume(int level) { TraceModuleCall("MusicPlayCtl::SetVolume", level); }
void MovieCommand(UINT button) { TraceModuleCall("MovieController::OnCommand", long(button)); }
void MoviePlayNext() { TraceModuleCall("MovieController::PlayNext"); }
void MoviePlayPrevious() { TraceModuleCall("MovieController::PlayPrevious"); }
void MoviePlayNextLater() { TraceModuleCall("MovieController::PlayNextLater"); }
void MoviePlayPreviousLater() { TraceModuleCall("MovieController::PlayPreviousLater"); }
void MovieSetVolume(int level) { TraceModuleCall("MoviePlayCtl::SetVolume", level); }
void DmbCommand(UINT button) { TraceModuleCall("DMBController::OnCommand", long(button)); }
void DmbChannelUp() { TraceModuleCall("DMBController::ChannelUp"); }
void DmbChannelDown() { TraceModuleCall("DMBController::ChannelDown"); }
void DmbApplyVolume(int level) { TraceModuleCall("DMBController::ApplyVolume", level); }
void PopupOkKey() { TraceModuleCall("PopupController::OnOkKey"); }
void SettingCommand(UINT button) { TraceModuleCall("SettingController::OnCommand", long(button)); }
void AvinCommand(UINT button) { TraceModuleCall("AvinController::OnCommand", long(button)); }

}  // namespace omnideck::peer
