// What the scenario steps call of the players, until playback's own work:
// each call is traced and keeps the state the shell reads back.
#include "playback/camera.h"
#include "playback/music.h"
#include "shell/module_trace.h"

using omnideck::TraceModuleCall;

// Each method here records its call through TraceModuleCall and neither plays nor draws anything.
// Two also leave state behind: PlayIndexLater stores the index it was given, and StopAndSaveTime
// sets m_nState to 0.
void MusicController::LockInput(UINT ms) { TraceModuleCall("MusicController::LockInput", long(ms)); }
void MusicController::ResetFolderList() { TraceModuleCall("MusicController::ResetFolderList"); }
void MusicController::BrowseFolder(const CString& folder) {
  // Only the length of the folder's name is traced, as a number, not the name itself.
  TraceModuleCall("MusicController::BrowseFolder", long(folder.GetLength()));
}
void MusicController::PlayIndexLater(int index) {
  TraceModuleCall("MusicController::PlayIndexLater", index);
  // Stored as given, without a range check.
  m_nPlayIndex = index;
}
void MusicController::StartScanThread() { TraceModuleCall("MusicController::StartScanThread"); }
void MusicController::StopAndSaveTime() {
  TraceModuleCall("MusicController::StopAndSaveTime");
  // The state is the one thing that changes; no time is stored here.
  m_nState = 0;
}
void MusicView::ShowMainLayout() { TraceModuleCall("MusicView::ShowMainLayout"); }
void MusicView::ShowPipLayout() { TraceModuleCall("MusicView::ShowPipLayout"); }
void MusicView::RefreshStatus() { TraceModuleCall("MusicView::RefreshStatus"); }
void MusicView::SetPlayState(int state) { TraceModuleCall("MusicView::SetPlayState", state); }
void MusicView::UpdateProgress(int elapsed, int total) {
  TraceModuleCall("MusicView::UpdateProgress", elapsed, total);
}
