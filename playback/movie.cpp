// The movie controller: the movie window's messages, its commands with their
// input locks, the frame timers, play and pause, stop, seeking, volume, the
// options, the video layouts and deleting a file.
#include "playback/movie.h"

#include <algorithm>

#include "board/halport.h"
#include "kernel/files.h"
#include "mfc/app.h"
#include "shell/click_sound.h"
#include "shell/general_config.h"
#include "shell/messages.h"
#include "shell/module_trace.h"
#include "shell/navigation.h"
#include "shell/records.h"
#include "shell/scenario.h"
#include "shell/shell_manager.h"
#include "shell/storage.h"
#include "user/timers.h"
#include "user/windows.h"
#include "movie_internal.h"

using omnideck::TraceModuleCall;

MovieController g_MovieController;
MovieData g_MovieData;

namespace {
platform::mfc::StartupRegistration s_row(kRowMovieScreen, "movie screen", nullptr);

// Commands that first lock the input for 1000 ms.
bool LocksFirst(UINT index) {
  // Seeking (0 and 3) and volume (12, 13, 31, 32) are absent, so they can be repeated without
  // waiting for the lock to run out.
  switch (index) {
    case 1: case 2: case 7: case 8: case 9: case 10: case 11: case 14:
    case 26: case 27: case 28: case 29: case 33:
      return true;
    default:
      return false;
  }
}


bool ScenarioIdle() { return g_ScenarioController.GetState() == SCSTATE_IDLE; }

}  // namespace

namespace movie {

// Tries three sources in turn and takes the first that yields a window. With none the result is
// null, and Arm and Kill then do nothing.
HWND Frame() {
  if (g_ShellManager.m_hwndFrame) return g_ShellManager.m_hwndFrame;
  if (HWND w = UL2DGetMainWindow()) return w;
  CWnd* main = AfxGetMainWnd();
  return main ? main->m_hWnd : nullptr;
}

// Setting a timer whose id already runs on the frame replaces it, so arming again restarts the
// delay. It repeats until killed, which is why OnTimer kills it when it acts.
void Arm(UINT id, UINT ms) {
  if (HWND f = Frame()) SetTimer(f, id, ms, nullptr);
}

void Kill(UINT id) {
  if (HWND f = Frame()) KillTimer(f, id);
}

CDListCtrl& BrowserControl() {
  CDListCtrl& list = g_MovieWnd.m_list;
  // Before the window is built the control still lists into the browser list.
  if (!list.GetMediaList()) list.SetMediaList(&g_MovieData.m_folderList);
  if (list.m_nKind == 0) list.m_nKind = LIST_KIND_VIDEO;
  return list;
}

CString FolderOf(CMediaList& list) {
  CString folder;
  g_ShellManager.GetFirstItemFolder(folder, &list);
  return folder;
}

CString LastFile() { return CString(g_GeneralMovieConfig.GetLastFile()); }

BOOL LastFileExists() {
  CString last = LastFile();
  return PathExists(last.GetString());
}

void RunPopup(UINT kind) { g_ScenarioController.RunScenario(SCENARIO_POPUP, int(kind)); }

// True in mode 512, or in mode 8 with the half layout (screen mode 4). OnTimer uses it to choose
// between the two forms of the error popup.
bool BesideNavigation() {
  UINT mode = g_GeneralConfigData.GetCurrentMode();
  return mode == 512 || (mode == 8 && g_MovieData.m_nScreenMode == 4);
}

}  // namespace movie

using namespace movie;

// Starting a listed file and seeking are put off through 10 ms timers, so the message returns
// first. Several storage messages act only in m_nState 4, the state that Pause and Seek also
// require.
void MovieController::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOVIE_BUTTON_DOWN:
      OnButtonDown(UINT(wParam));
      return;
    case WM_MOVIE_BUTTON_UP:
      OnCommand(UINT(wParam));
      return;
    case WM_MOVIE_FILE_ENTRY:
      g_ClickSound.Play();
      // Cleared before the deferred start, so the time of the file played before is gone when
      // PlayIndex runs.
      g_MovieTime.SetPosition(0);
      LockInput(1000);
      g_MovieView.ShowSubtitle(u"");
      PlayIndexLater(int(wParam));
      return;
    case WM_MOVIE_FOLDER_ENTRY:
      g_ClickSound.Play();
      OpenFolder(int(wParam));
      return;
    case WM_MOVIE_PROGRESS:
      g_ClickSound.Play();
      LockInput(1000);
      // A second progress message within 10 ms overwrites this target and restarts the timer, so a
      // quick run of touches ends in one seek to the last place.
      m_nSeekPosition = UINT(wParam);
      Arm(MOVIE_TIMER_SEEK, 10);
      return;
    case WM_MOVIE_VIDEO_TOUCH:
      g_ClickSound.Play();
      LockInput(1000);
      ToggleVideoLayout();
      return;
    case WM_SD_INSERTED:
      if (m_nState == 4) OnSDCardInserted();
      return;
    case WM_SD_REMOVED:
      g_MovieData.SetNeedsRescan(1);
      if (m_nState == 4) OnStorageRemoved();
      return;
    case WM_USB_CHANGED:
      if (wParam < 1 || wParam > 3) return;
      // The message does not tell which way the change went, so the current status decides: 1 is
      // handled as attached, any other value as removed.
      if (g_StorageStatus.GetUSBStatus(int(wParam)) == 1) {
        if (m_nState == 4) OnUsbAttached();
      } else {
        g_MovieData.SetNeedsRescan(1);
        OnStorageRemoved();
      }
      return;
    case WM_MOVIE_WORKER_LISTED:
      OnWorkerListed(int(wParam), UINT(lParam));
      return;
    case WM_MOVIE_WORKER_DONE:
      OnWorkerDone(int(wParam), UINT(lParam));
      return;
    default:
      return;
  }
}

// Only the click belongs to the press; the command itself runs on release, through OnCommand.
void MovieController::OnButtonDown(UINT) { g_ClickSound.Play(); }

// Several indexes share one action, for example 1 and 33 for PlayPause. The lock is set before the
// action, so input is already off when a scenario starts.
void MovieController::OnCommand(UINT index) {
  if (index > 33) return;
  if (LocksFirst(index)) LockInput(1000);
  switch (index) {
    case 0: SeekBackward(); break;
    case 1: case 33: PlayPause(); break;
    case 2:
      StillPicture();
      FullScreenCleanUp();
      HideVideo();
      StopPlayback(0);
      break;
    case 3: SeekForward(); break;
    case 4: g_MovieView.ShowDeleteView(); break;
    case 5: g_MovieView.ShowOptionView(); break;
    case 6: SetLCDPower(FALSE); break;
    case 7: g_ScenarioController.RunScenario(SCENARIO_MAINMENU, 0); break;
    case 8:
      // A result of 0 or more is the number of a popup to show in place of the scenario; a
      // negative one lets the scenario start.
      if (int popup = g_NavoController.NavigationStartPopup(); popup >= 0)
        RunPopup(popup);
      else
        g_ScenarioController.RunScenario(SCENARIO_MOVIE_PIP, 0);
      break;
    case 9:
      if (g_GeneralConfigData.IsWarningOn()) RunPopup(kPopupDmbWarning);
      else g_ScenarioController.RunScenario(SCENARIO_DMB, 0);
      break;
    case 10: g_ScenarioController.RunScenario(SCENARIO_MUSIC, 0); break;
    case 11: g_ScenarioController.RunScenario(SCENARIO_SETTING, 0); break;
    case 12: case 32: VolumeUp(); break;
    case 13: case 31: VolumeDown(); break;
    case 14:
      // The check comes before any teardown, so a press during a running scenario leaves playback
      // as it is.
      if (!ScenarioIdle()) break;
      StillPicture();
      FullScreenCleanUp();
      HideVideo();
      StopAndSaveTime();
      g_ScenarioController.RunScenario(g_NavoController.m_nState == 4 ? SCENARIO_NAVO : SCENARIO_MAINMENU, 0);
      break;
    case 15: ResetOptions(); break;
    case 16: case 24: g_MovieView.ShowMainView(); break;
    case 17: PrevRepeatMode(); break;
    case 18: NextRepeatMode(); break;
    case 19: case 20: ToggleSubtitle(); break;
    case 21: case 22: ToggleResume(); break;
    case 23: DeleteCurrentFile(); break;
    case 25: BrowseUp(); break;
    case 26: g_ScenarioController.RunScenario(SCENARIO_MOVIE, 0); break;
    case 27:
      if (!ScenarioIdle()) break;
      g_MovieView.SetPlayState(1);
      g_MovieView.UpdateProgress(0, 0);
      StillPicture();
      FullScreenCleanUp();
      HideVideo();
      StopAndSaveTime();
      m_nState = 0;
      g_ScenarioController.RunScenario(SCENARIO_NAVO, 0);
      break;
    case 28: PlayPrevious(); break;
    case 29: PlayNext(); break;
    case 30: SetMute(g_GeneralMovieConfig.IsMute() ? 0 : 1); break;
    default: break;
  }
}

// Windows timers repeat, so a timer is killed before its work is done; otherwise it could fire
// again during or after that work.
void MovieController::OnTimer(UINT_PTR id) {
  switch (id) {
    case MOVIE_TIMER_PLAY_LAST: {
      Kill(MOVIE_TIMER_PLAY_LAST);
      LockInput(3000);
      // The last file is looked up by its path, as no index is kept for it. A negative index means
      // it is not listed, and nothing starts.
      int index = g_ShellManager.FindMediaItem(&g_MovieData.m_folderList, LastFile());
      if (index >= 0) PlayIndexLater(index);
      return;
    }
    case MOVIE_TIMER_PLAY_INDEX:
      Kill(MOVIE_TIMER_PLAY_INDEX);
      PlayIndex(m_nPlayIndex);
      return;
    case MOVIE_TIMER_SEEK:
      Kill(MOVIE_TIMER_SEEK);
      Seek(m_nSeekPosition);
      return;
    case MOVIE_TIMER_CONTINUE:
      // While a scenario runs the timer stays armed and comes again.
      if (!ScenarioIdle()) return;
      Kill(MOVIE_TIMER_CONTINUE);
      ContinueAfterError();
      return;
    case MOVIE_TIMER_BACK_AFTER_ERROR:
      if (!ScenarioIdle()) return;
      Kill(MOVIE_TIMER_BACK_AFTER_ERROR);
      PlayPreviousLater();
      return;
    case MOVIE_TIMER_ERROR_POPUP:
      // Killed first and armed again at 30 ms while a scenario runs, so the retries come at that
      // interval whatever the first delay was.
      Kill(MOVIE_TIMER_ERROR_POPUP);
      if (ScenarioIdle()) RunPopup(BesideNavigation() ? kPopupMovieErrorNextPip : kPopupMovieErrorNext);
      else Arm(MOVIE_TIMER_ERROR_POPUP, 30);
      return;
    case MOVIE_TIMER_NEXT:
      Kill(MOVIE_TIMER_NEXT);
      PlayNextLoop();
      return;
    case MOVIE_TIMER_PREVIOUS:
      Kill(MOVIE_TIMER_PREVIOUS);
      PlayPreviousLoop();
      return;
    case MOVIE_TIMER_REVEAL:
      Kill(MOVIE_TIMER_REVEAL);
      if (g_GeneralConfigData.GetCurrentMode() == 8) g_MovieWnd.m_animation.SetMode(ANIM_MODE_VIDEO, 1);
      m_bShown = 0;
      return;
    case MOVIE_TIMER_INPUT_LOCK:
      Kill(MOVIE_TIMER_INPUT_LOCK);
      g_MovieWnd.SetInputDisabled(0);
      return;
    case MOVIE_TIMER_LAYOUT_KEY:
    case MOVIE_TIMER_LAYOUT_KEY2:
      Kill(UINT(id));
      ToggleVideoLayout();
      return;
    default:
      return;
  }
}

void MovieController::StillPicture() { g_MovieWnd.m_animation.SetMode(ANIM_MODE_IMAGE, 1); }

// Limited to the full layout (2) in mode 8, because BlankScreen paints over the whole display and
// would wipe the picture of another screen.
void MovieController::FullScreenCleanUp() {
  if (g_MovieData.m_nScreenMode == 2 && g_GeneralConfigData.GetCurrentMode() == 8) BlankScreen();
}

// Play state 0 is stopped, 1 playing and 2 paused. The view takes the opposite sense:
// SetPlayState(1) goes with a pause or stop, 0 with a running movie.
void MovieController::PlayPause() {
  switch (g_MoviePlayCtl.GetPlayState()) {
    case 0: {
      if (m_nState != 4) break;
      CString last = LastFile();
      if (!PathExists(last.GetString())) break;
      CMediaList& browser = g_MovieData.m_folderList;
      int index = g_ShellManager.FindMediaItem(&browser, last);
      // The last file can exist on disk yet be missing from the browser list. Playing then starts
      // at item 0, or not at all if the list is empty.
      if (index < 0) {
        if (g_ShellManager.GetMediaItemCount(&browser) == 0) break;
        index = 0;
      }
      g_ShellManager.SetListPageTop(&BrowserControl(), index, 6);
      PlayIndexLater(index);
      if (g_MovieData.m_nScreenMode == 0) g_MoviePlayCtl.SetVideoRect(CRect(kMovieMainRect));
      else if (g_MovieData.m_nScreenMode == 4) g_MoviePlayCtl.SetVideoRect(CRect(kMovieHalfRect));
      break;
    }
    case 1:
      Pause();
      g_MovieView.SetPlayState(1);
      break;
    case 2:
      g_MoviePlayCtl.Resume();
      g_MovieView.SetPlayState(0);
      break;
    default:
      break;
  }
  g_MovieView.RedrawPlayButtons();
}

void MovieController::Pause() {
  if (m_nState == 4) g_MoviePlayCtl.Pause();
}

void MovieController::StopPlayer() {
  if (g_MoviePlayCtl.GetPlayState() != 0) g_MoviePlayCtl.Stop();
  g_MovieView.SetPlayState(1);
  g_MovieView.RedrawPlayButtons();
}

// The video is hidden before the player stops. A nonzero retain keeps the position for
// SaveMovieTime; with 0 it is cleared first, and that clearing must stay ahead of the save.
void MovieController::StopPlayback(BYTE retain) {
  g_MovieView.SetPlayState(1);
  g_MovieView.UpdateProgress(0, 0);
  StillPicture();
  FullScreenCleanUp();
  g_MovieView.Redraw();
  HideVideo();
  StopPlayer();
  if (!retain) g_MovieTime.SetPosition(0);
  g_ShellManager.SaveMovieTime();
  m_nUnsavedSeconds = 0;
}

// While m_nState is 6, Pause and Seek refuse to work, as they need 4. It ends at 0, so PlayPause
// cannot start a file until the state is 4 again.
void MovieController::StopAndSaveTime() {
  TraceModuleCall("MovieController::StopAndSaveTime");
  g_ShellManager.WriteEventLog(6);
  m_nState = 6;
  g_MoviePlayCtl.ShowCaption(0);
  g_MovieWnd.m_labels[4].SetText(CString());
  StopPlayback(1);
  g_ShellManager.ClearCurrentMediaItem(&g_MovieData.m_playList);
  g_ShellManager.ClearMediaItemMarks(&g_MovieData.m_folderList);
  g_MovieView.ShowSubtitle(u"");
  g_MovieView.SetPlayState(1);
  g_MovieView.UpdateProgress(0, 0);
  m_nState = 0;
}

// Steps 10 seconds and stops at the end: at 95 of 100 it seeks to 100, not 105. At or past the
// end, or with a duration of 0, nothing happens.
void MovieController::SeekForward() {
  int state = g_MoviePlayCtl.GetPlayState();
  if (state != 1 && state != 2) return;
  UINT p = g_MovieTime.GetPosition(), d = g_MovieTime.GetDuration();
  if (p >= d) return;
  Seek(std::min(p + 10, d));
}

// The position is unsigned, so the comparison comes before the subtraction: from 7 the target is
// 0, from 25 it is 15.
void MovieController::SeekBackward() {
  int state = g_MoviePlayCtl.GetPlayState();
  if (state != 1 && state != 2) return;
  UINT p = g_MovieTime.GetPosition();
  Seek(p > 10 ? p - 10 : 0);
}

// Returns 0 and changes nothing unless m_nState is 4. The position is stored at once, so the next
// SeekForward or SeekBackward counts from the new place.
BYTE MovieController::Seek(UINT seconds) {
  if (m_nState != 4) return 0;
  g_MovieTime.SetPosition(seconds);
  g_MoviePlayCtl.Seek(int(seconds));
  if (g_MoviePlayCtl.GetPlayState() == 2) ApplyVideoRect(g_MovieData.m_nScreenMode);
  g_MovieView.UpdateProgress(int(seconds), int(g_MoviePlayCtl.GetDuration()));
  return 1;
}

namespace {
// Setting a level also lifts the mute, so either volume command brings the sound back.
void ApplyMovieVolume(UINT v) {
  g_GeneralMovieConfig.SetVolume(v);
  g_GeneralMovieConfig.SetMute(0);
  g_MovieView.SetPipMuteButton(int(v), 0);
  g_MovieView.SetMovieVolumeText(int(v));
  g_ShellManager.SaveGeneralMovieConfig();
  g_MovieView.Redraw();
  g_MoviePlayCtl.SetVolume(int(v));
}
}  // namespace

// From 10 the sum is 11 and is cut back to 10; the call still unmutes.
void MovieController::VolumeUp() { ApplyMovieVolume(std::min<UINT>(g_GeneralMovieConfig.GetVolume() + 1, 10)); }

void MovieController::VolumeDown() {
  UINT v = g_GeneralMovieConfig.GetVolume();
  // The test for 0 keeps the unsigned value from wrapping. A stored level above the range is
  // pulled in: 15 gives 14, then 10.
  ApplyMovieVolume(v > 0 ? std::min<UINT>(v - 1, 10) : 0);
}

// The stored level stays as it is and only the player gets 0, so lifting the mute brings back the
// former level.
void MovieController::SetMute(BYTE mute) {
  g_GeneralMovieConfig.SetMute(mute);
  g_ShellManager.SaveGeneralConfig();
  g_ShellManager.SaveGeneralMovieConfig();
  UINT v = g_GeneralMovieConfig.GetVolume();
  g_MovieView.SetPipMuteButton(int(v), mute);
  g_MoviePlayCtl.SetVolume(mute == 0 && v != 0 ? int(v) : 0);
  g_MovieView.Redraw();
}

namespace {
void StoreRepeat(UINT r) {
  g_GeneralMovieConfig.SetRepeatMode(r);
  g_ShellManager.SaveGeneralMovieConfig();
  g_MovieView.SetRepeatImage(r);
  g_MovieView.RedrawRepeatImage();
}
}  // namespace

// Cycles 0, 1, 2, 0. A stored value out of range also lands on 0: 5 + 1 = 6 gives 0.
void MovieController::NextRepeatMode() {
  UINT r = g_GeneralMovieConfig.GetRepeatMode() + 1;
  StoreRepeat(r > 2 ? 0 : r);
}

// Runs the other way: 0, 2, 1, 0. A stored value above 2 becomes 2.
void MovieController::PrevRepeatMode() {
  UINT r = g_GeneralMovieConfig.GetRepeatMode();
  StoreRepeat(r == 0 || r > 2 ? 2 : r - 1);
}

// The setting changes in any play state, but the player is told at once only when a movie is
// playing or paused.
void MovieController::ToggleSubtitle() {
  BYTE s = g_GeneralMovieConfig.IsSubtitleOn() ? 0 : 1;
  g_GeneralMovieConfig.SetSubtitleOn(s);
  if (g_MoviePlayCtl.GetPlayState() != 0) g_MoviePlayCtl.ShowCaption(s);
  g_ShellManager.SaveGeneralMovieConfig();
  g_MovieView.SetSubtitleImage(s);
  g_MovieView.RedrawSubtitleImage();
}

void MovieController::ToggleResume() {
  BYTE r = g_GeneralMovieConfig.IsResumeOn() ? 0 : 1;
  g_GeneralMovieConfig.SetResumeOn(r);
  g_ShellManager.SaveGeneralMovieConfig();
  g_MovieView.SetResumeImage(r);
  g_MovieView.RedrawResumeImage();
}

// The images get fixed values (repeat 0, subtitle 1, resume 1), so these must match what the three
// reset calls store.
void MovieController::ResetOptions() {
  g_GeneralMovieConfig.ResetRepeatMode();
  g_GeneralMovieConfig.ResetSubtitle();
  g_GeneralMovieConfig.ResetResume();
  g_MovieView.SetRepeatImage(0);
  g_MovieView.RedrawRepeatImage();
  g_MovieView.SetSubtitleImage(1);
  g_MovieView.RedrawSubtitleImage();
  g_MovieView.SetResumeImage(1);
  g_MovieView.RedrawResumeImage();
  g_ShellManager.SaveGeneralMovieConfig();
  g_MovieTime.SetPosition(0);
  if (g_MoviePlayCtl.GetPlayState() != 0) g_MoviePlayCtl.ShowCaption(1);
}

// Layout 0 goes to full. Full goes back to SCENARIO_MOVIE_PIP when g_NavoController.m_nState is 4,
// otherwise to the main view. Layout 4 is left to a scenario.
void MovieController::ToggleVideoLayout() {
  switch (g_MovieData.m_nScreenMode) {
    case 0: ShowFullLayout(); break;
    case 4: g_ScenarioController.RunScenario(SCENARIO_MOVIE_LAYOUT, 0); break;
    case 2:
      if (g_NavoController.m_nState == 4) g_ScenarioController.RunScenario(SCENARIO_MOVIE_PIP, 0);
      else RestoreMainView();
      break;
    default: break;
  }
}

void MovieController::ShowFullLayout() {
  if (HWND f = Frame()) {
    MoveWindow(f, 0, 0, 800, 480, TRUE);
    UpdateWindow(f);
  }
  g_MoviePlayCtl.SetVideoRect(CRect(kMovieFullRect));
  m_bVideoHidden = 0;
  g_MovieView.ShowFullView();
  g_MovieData.m_nScreenMode = 2;
}

// Undoes HideVideo: rectangle, flag and layer all return. Paused video goes through SetVideoRect,
// other states through SetRenderSize, the same split as in ApplyVideoRect.
void MovieController::RestoreMainView() {
  TraceModuleCall("MovieController::RestoreMainView");
  g_MovieView.ShowMainView();
  if (g_MoviePlayCtl.GetPlayState() == 2) g_MoviePlayCtl.SetVideoRect(CRect(kMovieMainRect));
  else g_MoviePlayCtl.SetRenderSize(CRect(kMovieMainRect));
  m_bVideoHidden = 0;
  g_ShellManager.EnableLayer();
  g_MovieData.m_nScreenMode = 0;
}

// Does nothing when stopped. An unknown layout leaves the rectangle and m_bVideoHidden alone, but
// the layer is still enabled.
void MovieController::ApplyVideoRect(UINT screenMode) {
  if (g_MoviePlayCtl.GetPlayState() == 0) return;
  const RECT* rect = nullptr;
  switch (screenMode) {
    case 0: case 1: rect = &kMovieMainRect; break;
    case 2: rect = &kMovieFullRect; break;
    case 4: rect = &kMovieHalfRect; break;
    default: break;
  }
  if (rect) {
    if (g_MoviePlayCtl.GetPlayState() == 2) g_MoviePlayCtl.SetVideoRect(CRect(*rect));
    else g_MoviePlayCtl.SetRenderSize(CRect(*rect));
    m_bVideoHidden = 0;
  }
  g_ShellManager.EnableLayer();
}

// The play state is not touched here, so a caller that wants the movie to end must stop the player
// as well.
void MovieController::HideVideo() {
  m_bVideoHidden = 1;
  g_ShellManager.DisableLayer();
  g_MoviePlayCtl.SetVideoRect(CRect(kMovieHiddenRect));
}

void MovieController::BlankScreen() {
  HWND alert = FindWindowW(nullptr, u"ALERTPANE");
  // No painting when the alert window exists and another window lies above it in the Z order.
  if (alert && GetWindow(alert, GW_HWNDPREV)) return;
  HDC screen = GetDC(nullptr);
  if (!screen) return;
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  RECT all{0, 0, 800, 480};
  FillRect(screen, &all, black);
  ReleaseDC(nullptr, screen);
  DeleteObject(black);
}

void MovieController::DeleteCurrentFile() {
  CMediaList& play = g_MovieData.m_playList;
  CMediaList& browser = g_MovieData.m_folderList;
  if (g_ShellManager.HasNoCurrentMediaItem(&play)) return;
  // State, count and indexes are read before StopPlayback and the removals can change them; n
  // stays the count before the deletion.
  const int wasState = g_MoviePlayCtl.GetPlayState();
  const int n = g_ShellManager.GetMediaItemCount(&play);
  const int q = g_ShellManager.GetCurrentMediaIndex(&play);
  const int k = g_ShellManager.GetCurrentOrderIndex(&play);
  CString path;
  g_ShellManager.GetMediaItemPath(path, &play, k);
  const CString folder = GetParentFolder(path);
  const CString browserFolder = FolderOf(browser);
  // Playback ends before the deletion, since Windows refuses to delete a file that is held open
  // without delete sharing.
  StopPlayback(0);
  // A file the storage keeps (a write-protected card) keeps its entries.
  const bool deleted = path.GetLength() > 0 && DeleteFileW(path.GetString());
  if (deleted) {
    g_ShellManager.RemoveMediaItem(&play, k);
    if (n - 1 > 0) {
      g_ShellManager.BuildPlayOrder(&play, 0);
      // With q = 3 the current index becomes 2, the place just before the removed entry.
      g_ShellManager.SetCurrentMediaItem(&play, q - 1);
    }
    // The browser shows the file's folder: the deleted entry leaves it too.
    if (folder == browserFolder) {
      g_ShellManager.RemoveMediaItem(&browser, k);
      g_ShellManager.ClearMediaItemMarks(&browser);
    }
  }
  // StopPlayback hid the video, so the main view and the layer are brought back whether or not the
  // file was deleted.
  RestoreMainView();
  // Goes on only if the movie was playing at the start; after a pause it stays stopped. With n = 1
  // there is no other file.
  if (wasState == 1 && n - 1 > 0) PlayNext();
}

// Each call restarts the one unlock timer, so the latest call sets the end: a 1000 ms lock set
// during the 3000 ms one frees the input 1000 ms after it was set.
void MovieController::LockInput(UINT ms) {
  TraceModuleCall("MovieController::LockInput", long(ms));
  g_MovieWnd.SetInputDisabled(1);
  Arm(MOVIE_TIMER_INPUT_LOCK, ms);
}

// The start runs from the timer, after the current message is done. A second call within 10 ms
// replaces the index, so only the last choice plays.
void MovieController::PlayIndexLater(int index) {
  TraceModuleCall("MovieController::PlayIndexLater", index);
  m_nPlayIndex = index;
  Arm(MOVIE_TIMER_PLAY_INDEX, 10);
}
