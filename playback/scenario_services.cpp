// What the scenario steps call of the players, until playback's own work:
// each call is traced and keeps the state the shell reads back.
#include "playback/camera.h"
#include "playback/movie.h"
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
