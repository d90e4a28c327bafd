// The movie playback sequence: starting one file, the player's four reports,
// the next and previous loops under the repeat modes, a failed start and its
// popup, the end of the list, and the resume point.
#include <algorithm>

#include "movie_internal.h"
#include "shell/chromakey.h"
#include "shell/general_config.h"
#include "shell/navigation.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"

using namespace movie;

namespace {

// The resume point also reaches its file this often while playing, so that
// switching the unit off loses at most this much.
constexpr UINT kResumeSaveSeconds = 10;

// The player takes plain functions as callbacks, so each of these passes its report on to the one
// global controller. StartPlay registers all five.
void StartedReport() { g_MovieController.OnPlayStarted(); }
void FirstFrameReport() { g_MovieController.OnFirstFrame(); }
// The reported position is dropped; OnPlayPosition asks the player for it instead.
void PositionReport(int) { g_MovieController.OnPlayPosition(); }
void CompleteReport() { g_MovieController.PlayNext(); }
void FailedReport() { g_MovieController.OnPlayFailed(); }

// Play() is the list being played and Browser() the one on screen. Marks are set on Browser(),
// while the position and the entry states are kept on Play(). The two can hold different folders.
CMediaList& Play() { return g_MovieData.m_playList; }
CMediaList& Browser() { return g_MovieData.m_folderList; }

// The browser shows the folder being played.
bool BrowsingPlayedFolder() { return FolderOf(Play()) == g_MovieData.m_currentFolder; }

// The whole view needs redrawing only if the marks on screen moved, which happens when the browser
// shows the played folder.
void RedrawAfterStep(bool sameFolder) {
  if (sameFolder) g_MovieView.Redraw();
  else g_MovieView.RedrawPlayButtons();
}

}  // namespace

// The result only says whether the player took the file; success or failure is reported later. A
// caller must fill m_pending after this returns, because it is cleared here. A report arriving
// before that would find Opening::None and skip its follow-up.
BYTE MovieController::StartPlay(const CString& path) {
  LockInput(2000);
  // Silent until OnPlayStarted sets the configured volume, or leaves it at 0 when muted.
  g_MoviePlayCtl.SetVolume(0);
  g_ShellManager.SaveGeneralConfig();
  // The callbacks are in place before Play, so no report of the new file can be missed.
  g_MoviePlayCtl.SetStartedCallback(&StartedReport);
  g_MoviePlayCtl.SetPositionCallback(&PositionReport);
  g_MoviePlayCtl.SetCompleteCallback(&CompleteReport);
  g_MoviePlayCtl.SetFirstFrameCallback(&FirstFrameReport);
  g_MoviePlayCtl.SetOpenFailedCallback(&FailedReport);
  g_MoviePlayCtl.SetChromakeyMode(g_ShellManager.GetKeyColorMode());
  m_pending = PendingStart{};
  return g_MoviePlayCtl.Play(path) ? 1 : 0;
}

// Brings the screen, sound and resume point in line with the file that has now opened, then
// finishes the pending start.
void MovieController::OnPlayStarted() {
  // A negative duration would turn into a huge unsigned value, so it is raised to 0 first.
  const UINT d = UINT(std::max(0, int(g_MoviePlayCtl.GetDuration())));
  UINT p = 0;
  if (g_GeneralMovieConfig.IsResumeOn()) {
    p = g_MovieTime.GetPosition();
    // A resume point at or past the end belongs to no place in this file: 90 with a duration of 60
    // starts at 0, while 45 seeks to 45. A duration of 0 also starts at 0.
    if (p >= d) p = 0;
    else g_MoviePlayCtl.Seek(int(p));
  }
  g_MovieView.SetPlayState(0);
  g_MovieView.ApplyVideoMode(g_MovieData.m_nScreenMode);
  g_MoviePlayCtl.SetVolume(g_GeneralMovieConfig.IsMute() ? 0 : int(g_GeneralMovieConfig.GetVolume()));
  g_MoviePlayCtl.ShowCaption(g_GeneralMovieConfig.IsSubtitleOn());
  g_MovieView.UpdateProgress(int(p), int(d));
  g_MovieView.Redraw();
  g_MovieTime.SetDuration(d);
  g_MovieTime.SetPosition(p);
  m_nUnsavedSeconds = 0;
  LockInput(1000);
  if (m_pending.from != Opening::None) {
    PendingStart started = m_pending;
    // Cleared before the follow-up runs, so one start is completed only once.
    m_pending = PendingStart{};
    AfterPlayStart(started.entry, started.path);
  }
}

void MovieController::OnPlayFailed() {
  PendingStart failed = m_pending;
  m_pending = PendingStart{};
  if (failed.from != Opening::None) StartFailed(failed);
}

// A start that failed, at once or once the player had tried the file.
void MovieController::StartFailed(const PendingStart& start) {
  // The failed entry's state is reset, so once no entry is left PlayIndex and WalkList see it
  // through AreAllMediaItemStatesReset and stop trying. After a step back the popup opens at once;
  // otherwise a timer brings it up.
  g_MovieView.SetFileName(CString());
  g_MovieView.UpdateProgress(0, 0);
  g_ShellManager.ResetMediaItemState(&Play(), start.entry);
  if (start.from == Opening::Previous) RunPopup(BesideNavigation() ? kPopupMovieErrorPrevPip : kPopupMovieErrorPrev);
  else Arm(MOVIE_TIMER_ERROR_POPUP, 10);
}

// g_bMovieViewEntered counts for one first frame only and is cleared here. The reveal timer is
// armed whether or not the rectangle was applied.
void MovieController::OnFirstFrame() {
  const bool shown = g_GeneralConfigData.GetCurrentMode() == 8 || g_bMovieViewEntered == 1;
  if (shown && g_NavoController.m_nState != 1) ApplyVideoRect(g_MovieData.m_nScreenMode);
  g_bMovieViewEntered = 0;
  Arm(MOVIE_TIMER_REVEAL, 300);
}

void MovieController::OnPlayPosition() {
  if (m_nState != 4) return;
  int s = int(g_MoviePlayCtl.GetPosition());
  // A position of 0 or less is shown and stored as 1, so the resume point is never 0 while a file
  // plays.
  if (s <= 0) s = 1;
  g_MovieView.UpdateProgress(s, int(g_MovieTime.GetDuration()));
  g_MovieTime.SetPosition(UINT(s));
  // This counts reports, not time: the tenth one since the last save writes the file and starts
  // the count again.
  if (++m_nUnsavedSeconds >= kResumeSaveSeconds) {
    g_ShellManager.SaveMovieTime();
    m_nUnsavedSeconds = 0;
  }
}

void MovieController::AfterPlayStart(int index, const CString& path) {
  m_bShown = 1;
  g_MovieView.SetFileName(GetFileName(path));
  g_GeneralMovieConfig.SetLastFile(path.GetString());
  g_ShellManager.SaveGeneralMovieConfig();
  (void)index;
}

// index refers to the browser's list, so that list must be copied into the play list first if
// another folder was playing. The play order is built after the chosen entry has become current.
void MovieController::PlayIndex(int index) {
  StillPicture();
  FullScreenCleanUp();
  HideVideo();
  g_ShellManager.ClearMediaItemMarks(&Browser());
  g_ShellManager.SetMediaItemMark(&Browser(), index, 1);
  if (FolderOf(Play()) != g_MovieData.m_currentFolder) CopyBrowserToPlayList();
  g_ShellManager.SetCurrentMediaItem(&Play(), index);
  g_ShellManager.BuildPlayOrder(&Play(), 0);
  g_MovieView.SetPlayState(1);
  g_MovieView.Redraw();
  if (g_ShellManager.AreAllMediaItemStatesReset(&Play())) return;
  CString path;
  g_ShellManager.GetMediaItemPath(path, &Play(), index);
  // A folder is never handed to the player; it takes the same failure path as a file the player
  // refuses at once.
  if (g_ShellManager.GetMediaItemType(&Play(), index) == MEDIA_ITEM_FILE && StartPlay(path)) {
    m_pending = {Opening::Chosen, index, path};
    return;
  }
  StartFailed({Opening::Chosen, index, path});
}

void MovieController::PlayNextLater() {
  // The stored position belongs to the file being left. Without this reset, OnPlayStarted could
  // resume the next file from there.
  g_MovieTime.SetPosition(0);
  StillPicture();
  FullScreenCleanUp();
  Arm(MOVIE_TIMER_NEXT, 100);
}

void MovieController::PlayPreviousLater() {
  g_MovieTime.SetPosition(0);
  StillPicture();
  FullScreenCleanUp();
  Arm(MOVIE_TIMER_PREVIOUS, 100);
}

// One step at a time towards the next (forward) or previous playable file.
namespace {
struct Step {
  int entry = -1;
  CString path;
  bool found = false;
};
}  // namespace

static Step WalkList(bool forward) {
  CMediaList& play = Play();
  const bool same = BrowsingPlayedFolder();
  Step step;
  // Each round passes one folder entry and marks it, so the walk ends.
  for (int round = 0; round <= g_ShellManager.GetMediaItemCount(&play); ++round) {
    // Both are read before SetCurrentMediaItem moves the position: q is the place to step from, k0
    // the entry whose mark has to go.
    const int q = g_ShellManager.GetCurrentMediaIndex(&play);
    const int k0 = g_ShellManager.GetCurrentOrderIndex(&play);
    const int k = forward ? g_ShellManager.NextMediaItem(&play) : g_ShellManager.PrevMediaItem(&play);
    CString path;
    g_ShellManager.GetMediaItemPath(path, &play, k);
    const int kind = g_ShellManager.GetMediaItemType(&play, k);
    g_ShellManager.SetCurrentMediaItem(&play, forward ? q + 1 : q - 1);
    if (same) {
      g_ShellManager.SetMediaItemMark(&Browser(), k0, 0);
      g_ShellManager.SetMediaItemMark(&Browser(), k, 1);
      g_ShellManager.SetListPageTop(&BrowserControl(), k, 6);
    }
    // Checked before the entry is used. When all entries have failed or turned out to be folders,
    // the step comes back with found false and nothing is started.
    if (g_ShellManager.AreAllMediaItemStatesReset(&play)) {
      g_MovieView.SetPlayState(1);
      RedrawAfterStep(same);
      g_MovieController.HideVideo();
      return step;
    }
    g_MovieView.SetPlayState(forward ? 0 : 1);
    RedrawAfterStep(same);
    if (kind == MEDIA_ITEM_FOLDER) {
      // Resetting a folder takes it out of the running, so a list holding only folders ends at the
      // check above.
      g_ShellManager.ResetMediaItemState(&play, k);
      g_MovieController.HideVideo();
      continue;
    }
    step.entry = k;
    step.path = path;
    step.found = true;
    return step;
  }
  return step;
}

void MovieController::PlayNextLoop() {
  Step step = WalkList(true);
  if (!step.found) return;
  // m_pending is assigned only after StartPlay, which clears it. A start refused at once goes to
  // StartFailed without waiting for a report.
  if (StartPlay(step.path)) m_pending = {Opening::Next, step.entry, step.path};
  else StartFailed({Opening::Next, step.entry, step.path});
  HideVideo();
}

void MovieController::PlayPreviousLoop() {
  Step step = WalkList(false);
  if (!step.found) return;
  if (StartPlay(step.path)) m_pending = {Opening::Previous, step.entry, step.path};
  else StartFailed({Opening::Previous, step.entry, step.path});
  HideVideo();
}

// Moves on from a file that failed. Repeat mode 2 is treated like 0 here, whereas PlayNext replays
// the current file, which would only fail again.
void MovieController::ContinueAfterError() {
  if (m_nState != 4) return;
  StillPicture();
  FullScreenCleanUp();
  HideVideo();
  const int last = g_ShellManager.GetMediaItemCount(&Play()) - 1;
  switch (g_GeneralMovieConfig.GetRepeatMode()) {
    case 1: PlayNextLater(); break;
    case 0: case 2:
      // With 5 entries last is 4: index 4 ends the list and index 3 goes on.
      if (g_ShellManager.GetCurrentMediaIndex(&Play()) >= last) EndOfList();
      else PlayNextLater();
      break;
    default: break;
  }
}

namespace {
// Beside the navigation program the half screen gives way to the navigation
// picture until the next file shows.
void CoverBesideNavigation() {
  // Applies only when screen mode 4 and current mode 8 coincide; all other cases return untouched.
  if (g_MovieData.m_nScreenMode != 4 || g_GeneralConfigData.GetCurrentMode() != 8) return;
  g_ChromakeyView.ShowWindow(5);
  g_ChromakeyView.SetWindowPos(0, 0, 400, 480);
  // 0xF8 is 248, so this is 248, 0, 248, the colour SetChromakeyMode starts from in mode 0.
  g_ChromakeyView.FillColor(0xF800F8);
  g_NavoController.RequestUpdate(0);
  // The delay is used before it goes back to 3000, so a different value set elsewhere holds for
  // one cover only.
  Arm(TID_HIDE_CHROMAKEYVIEW, g_NavoController.m_nChromakeyHideDelay);
  g_NavoController.m_nChromakeyHideDelay = 3000;
}
}  // namespace

// Also runs when the player reports the end of a file. Mode 0 stops after the last entry, 1 always
// steps on, and 2 plays the same file again.
void MovieController::PlayNext() {
  if (m_nState != 4) return;
  CoverBesideNavigation();
  StillPicture();
  FullScreenCleanUp();
  const int last = g_ShellManager.GetMediaItemCount(&Play()) - 1;
  switch (g_GeneralMovieConfig.GetRepeatMode()) {
    case 0:
      if (g_ShellManager.GetCurrentMediaIndex(&Play()) >= last) EndOfList();
      else PlayNextLater();
      break;
    case 1: PlayNextLater(); break;
    case 2: ReplayCurrent(); break;
    default: break;
  }
}

void MovieController::PlayPrevious() {
  if (m_nState != 4) return;
  CoverBesideNavigation();
  StillPicture();
  FullScreenCleanUp();
  switch (g_GeneralMovieConfig.GetRepeatMode()) {
    case 0:
      // Compared with the first file, not with 0, because folders may come first: with folders at
      // 0 and 1, index 2 already ends the list.
      if (g_ShellManager.GetCurrentMediaIndex(&Play()) <= g_ShellManager.FindFirstFileItem(&Play())) EndOfList();
      else PlayPreviousLater();
      break;
    case 1: PlayPreviousLater(); break;
    case 2: ReplayCurrent(); break;
    default: break;
  }
}

// Adds to StopAtListEnd the clearing of the last file and the resume point, so neither keeps
// pointing at the finished list.
void MovieController::EndOfList() {
  StillPicture();
  FullScreenCleanUp();
  HideVideo();
  StopAtListEnd();
  g_GeneralMovieConfig.ResetLastFile();
  g_MovieTime.SetPosition(0);
}

void MovieController::StopAtListEnd() {
  g_MoviePlayCtl.Stop();
  g_ShellManager.ClearCurrentMediaItem(&Play());
  g_ShellManager.ClearMediaItemMarks(&Browser());
  BrowserControl().SetTopIndex(0);
  g_MovieView.SetFileName(CString());
  g_MovieView.UpdateProgress(0, 0);
  g_MovieView.SetPlayState(1);
  g_MovieView.Redraw();
}

// The file stays open, so this rewinds and resumes without going through StartPlay. Beside
// navigation it therefore sets the rectangle and arms the reveal timer itself, as OnFirstFrame
// does for a new file.
void MovieController::ReplayCurrent() {
  g_MovieTime.SetPosition(0);
  Seek(0);
  g_MoviePlayCtl.Resume();
  const UINT screen = g_MovieData.m_nScreenMode;
  if (g_GeneralConfigData.GetCurrentMode() == 8 && (screen == 0 || screen == 2 || screen == 4)) {
    ApplyVideoRect(screen);
    Arm(MOVIE_TIMER_REVEAL, 300);
    m_bShown = 1;
  }
}
