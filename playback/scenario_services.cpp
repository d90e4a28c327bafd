// What the scenario steps call of the players, until playback's own work:
// each call is traced and keeps the state the shell reads back.
#include "playback/camera.h"
#include "playback/movie.h"
#include "playback/music.h"
#include "shell/module_trace.h"

using omnideck::TraceModuleCall;

MovieData g_MovieData;

void MovieController::LockInput(UINT ms) { TraceModuleCall("MovieController::LockInput", long(ms)); }
void MovieController::ResetFolderList() { TraceModuleCall("MovieController::ResetFolderList"); }
void MovieController::BrowseFolder(const CString& folder) {
  TraceModuleCall("MovieController::BrowseFolder", long(folder.GetLength()));
}
void MovieController::PlayIndexLater(int index) {
  TraceModuleCall("MovieController::PlayIndexLater", index);
  m_nPlayIndex = index;
}
void MovieController::StartScanThread() { TraceModuleCall("MovieController::StartScanThread"); }
void MovieController::StopAndSaveTime() {
  TraceModuleCall("MovieController::StopAndSaveTime");
  m_nState = 0;
}
void MovieController::RestoreMainView() { TraceModuleCall("MovieController::RestoreMainView"); }
void MovieView::ShowMainView() { TraceModuleCall("MovieView::ShowMainView"); }
void MovieView::ShowPipView() { TraceModuleCall("MovieView::ShowPipView"); }
void MovieView::ShowFullView() { TraceModuleCall("MovieView::ShowFullView"); }
void MovieView::RefreshStatus() { TraceModuleCall("MovieView::RefreshStatus"); }
void MovieView::SetPlayState(int state) { TraceModuleCall("MovieView::SetPlayState", state); }
void MovieView::UpdateProgress(int elapsed, int total) {
  TraceModuleCall("MovieView::UpdateProgress", elapsed, total);
}

void MusicController::LockInput(UINT ms) { TraceModuleCall("MusicController::LockInput", long(ms)); }
void MusicController::ResetFolderList() { TraceModuleCall("MusicController::ResetFolderList"); }
void MusicController::BrowseFolder(const CString& folder) {
  TraceModuleCall("MusicController::BrowseFolder", long(folder.GetLength()));
}
void MusicController::PlayIndexLater(int index) {
  TraceModuleCall("MusicController::PlayIndexLater", index);
  m_nPlayIndex = index;
}
void MusicController::StartScanThread() { TraceModuleCall("MusicController::StartScanThread"); }
void MusicController::StopAndSaveTime() {
  TraceModuleCall("MusicController::StopAndSaveTime");
  m_nState = 0;
}
void MusicView::ShowMainLayout() { TraceModuleCall("MusicView::ShowMainLayout"); }
void MusicView::ShowPipLayout() { TraceModuleCall("MusicView::ShowPipLayout"); }
void MusicView::RefreshStatus() { TraceModuleCall("MusicView::RefreshStatus"); }
void MusicView::SetPlayState(int state) { TraceModuleCall("MusicView::SetPlayState", state); }
void MusicView::UpdateProgress(int elapsed, int total) {
  TraceModuleCall("MusicView::UpdateProgress", elapsed, total);
}
