// The calls the keys and the navigation supervision make into the screens and
// players: each traced under the operation's name, then made on the module.
#include "shell/peer_calls.h"

#include "playback/movie.h"
#include "playback/movie_player.h"
#include "playback/music.h"
#include "playback/music_player.h"
#include "screens/avin.h"
#include "screens/popups.h"
#include "screens/settings.h"
#include "shell/module_trace.h"
#include "tdmb/dmb.h"

namespace omnideck::peer {

// The trace is written before the call, as in each function here, so a call that hangs still
// leaves its name as the last trace. The remote keys send commands 5 to 10 from mode 16, and the
// back key sends 18 or 13 depending on the music layout.
void MusicCommand(UINT button) {
  TraceModuleCall("MusicController::OnCommand", long(button));
  g_MusicController.OnCommand(button);
}
// Runs as soon as the key message arrives, with no delay timer.
void MusicSeekForward() {
  TraceModuleCall("MusicController::SeekForward");
  g_MusicController.SeekForward();
}
void MusicSeekBackward() {
  TraceModuleCall("MusicController::SeekBackward");
  g_MusicController.SeekBackward();
}
// Goes to the player control, not to g_MusicController, so no controller code runs for a volume
// change made here.
void MusicSetVolume(int level) {
  TraceModuleCall("MusicPlayCtl::SetVolume", level);
  g_MusicPlayCtl.SetVolume(level);
}
// The remote keys send 0, 1, 2, 3 and 17 from mode 8; the back key sends 27 when the movie screen
// mode is 4 and 14 otherwise.
void MovieCommand(UINT button) {
  TraceModuleCall("MovieController::OnCommand", long(button));
  g_MovieController.OnCommand(button);
}
void MoviePlayNext() {
  TraceModuleCall("MovieController::PlayNext");
  g_MovieController.PlayNext();
}
void MoviePlayPrevious() {
  TraceModuleCall("MovieController::PlayPrevious");
  g_MovieController.PlayPrevious();
}
void MoviePlayNextLater() {
  TraceModuleCall("MovieController::PlayNextLater");
  g_MovieController.PlayNextLater();
}
void MoviePlayPreviousLater() {
  TraceModuleCall("MovieController::PlayPreviousLater");
  g_MovieController.PlayPreviousLater();
}
// Like the music volume, this bypasses the controller and goes straight to the player control.
void MovieSetVolume(int level) {
  TraceModuleCall("MoviePlayCtl::SetVolume", level);
  g_MoviePlayCtl.SetVolume(level);
}
void DmbCommand(UINT button) {
  TraceModuleCall("DMBController::OnCommand", long(button));
  g_DMBController.OnCommand(button);
}
void DmbChannelUp() {
  TraceModuleCall("DMBController::ChannelUp");
  g_DMBController.ChannelUp();
}
void DmbChannelDown() {
  TraceModuleCall("DMBController::ChannelDown");
  g_DMBController.ChannelDown();
}
// Unlike music and movies, the DMB volume goes through the controller itself.
void DmbApplyVolume(int level) {
  TraceModuleCall("DMBController::ApplyVolume", level);
  g_DMBController.ApplyVolume(level);
}
// Reached from the remote OK key once its 600 ms timer has fired.
void PopupOkKey() {
  TraceModuleCall("PopupController::OnOkKey");
  g_PopupController.OnOkKey();
}
void SettingCommand(UINT button) {
  TraceModuleCall("SettingController::OnCommand", long(button));
  g_SettingController.OnCommand(button);
}
void AvinCommand(UINT button) {
  TraceModuleCall("AvinController::OnCommand", long(button));
  g_AvinController.OnCommand(button);
}

}  // namespace omnideck::peer
